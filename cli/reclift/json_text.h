// JSON output of the verbs (--json): strings escaped, one array of objects.
#pragma once
#include <string>
#include <vector>

// s as a JSON string literal, quotes included.
std::string json_string(const char* s);
// The objects as one JSON array on standard output, one object a line.
void print_json_array(const std::vector<std::string>& objects);
