// JSON text of the program's outputs (the verbs' --json, the report): objects
// built key by key in order, arrays one value a line. Strings go through
// json_quote, so outside text can never break the output.
#pragma once
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class json_object {
 public:
  // On one line: {"a": 1, "b": "x"}.
  json_object() = default;
  // One key a line, the keys two spaces in from the braces, which stand
  // `indent` spaces in (a value of an object so laid out).
  explicit json_object(int indent);

  json_object& text(std::string_view key, std::string_view value);
  template <typename N>
  requires(std::is_integral_v<N> && !std::is_same_v<N, bool>) json_object& number(std::string_view key,
                                                                                  N value) {
    return raw(key, std::to_string(value));
  }
  json_object& flag(std::string_view key, bool value);
  json_object& texts(std::string_view key, const std::vector<std::string>& values);
  // value is JSON text already (an object, an array, null).
  json_object& raw(std::string_view key, std::string_view value);
  std::string done() const;

 private:
  bool one_line_ = true;
  std::string pad_;
  std::string body_;
};

// The values (JSON texts) as an array, one a line two spaces in from the
// brackets, which stand `indent` spaces in; "[]" when there are none.
std::string json_array(const std::vector<std::string>& values, int indent);

template <typename T, typename F>
std::string json_array(const std::vector<T>& items, int indent, F each) {
  std::vector<std::string> values;
  values.reserve(items.size());
  for (const T& item : items) values.push_back(each(item));
  return json_array(values, indent);
}
