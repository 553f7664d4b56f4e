/*
 * Builds JSON objects and arrays as text. The setters of json_object turn their value into JSON
 * and pass it to raw, which appends key and value to body_; done puts the braces around body_ and
 * leaves the object unchanged.
 */
#include "core/json_writer.h"

#include "core/text_escape.h"

json_object::json_object(int indent) : one_line_(false), pad_(static_cast<size_t>(indent), ' ') {}

json_object& json_object::text(std::string_view key, std::string_view value) {
  return raw(key, json_quote(value));
}

json_object& json_object::flag(std::string_view key, bool value) {
  return raw(key, value ? "true" : "false");
}

json_object& json_object::texts(std::string_view key, const std::vector<std::string>& values) {
  std::string list = "[";
  for (size_t i = 0; i < values.size(); ++i) list += (i ? ", " : "") + json_quote(values[i]);
  return raw(key, list + "]");
}

// An empty body_ marks the first key, which gets no comma. With an indent of 2, a later key starts
// with a comma, a line break and four spaces.
json_object& json_object::raw(std::string_view key, std::string_view value) {
  if (one_line_)
    body_ += body_.empty() ? "" : ", ";
  else
    body_ += (body_.empty() ? "\n" : ",\n") + pad_ + "  ";
  body_ += json_quote(key);
  body_ += ": ";
  body_ += value;
  return *this;
}

std::string json_object::done() const {
  return one_line_ ? "{" + body_ + "}" : "{" + body_ + "\n" + pad_ + "}";
}

std::string json_array(const std::vector<std::string>& values, int indent) {
  if (values.empty()) return "[]";
  const std::string pad(static_cast<size_t>(indent), ' ');
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) out += (i ? ",\n" : "\n") + pad + "  " + values[i];
  return out + "\n" + pad + "]";
}
