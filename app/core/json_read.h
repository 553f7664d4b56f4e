// Reads JSON text back (the program's own reports): objects, arrays,
// strings, numbers, true, false and null.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

struct json_value {
  enum kind_t { null, boolean, number, string, array, object } kind = null;
  bool flag = false;
  double number_value = 0;
  std::string text;  // a string's value, or a number as written
  std::vector<json_value> items;
  std::map<std::string, json_value> members;

  // The member key of an object, or a null value when there is none.
  const json_value& operator[](const std::string& key) const;
  // The string's value, or "" for anything else.
  const std::string& str() const;
};

// False with *error set when text is not one JSON value (nesting deeper
// than 64 is refused).
bool parse_json(const std::string& text, json_value* out, std::string* error);
