// JSON output of the verbs (--json): one array of objects (core/json_writer.h
// builds them).
#pragma once
#include <string>
#include <vector>

// The objects as one JSON array on standard output, one object a line.
void print_json_array(const std::vector<std::string>& objects);
// Takes every "--json" out of args: whether there was one; the others in *rest.
bool take_json_flag(const std::vector<std::string>& args, std::vector<std::string>* rest);
