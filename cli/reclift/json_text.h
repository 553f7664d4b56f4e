// JSON output of the verbs (--json): strings escaped, one array of objects.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// s as a JSON string literal, quotes included (the report's escaping:
// bytes that are not UTF-8 become U+FFFD, so the output always parses).
std::string json_string(std::string_view s);
// The objects as one JSON array on standard output, one object a line.
void print_json_array(const std::vector<std::string>& objects);
// Takes every "--json" out of args: whether there was one; the others in *rest.
bool take_json_flag(const std::vector<std::string>& args, std::vector<std::string>* rest);
