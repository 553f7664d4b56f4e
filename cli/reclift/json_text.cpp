/*
 * Prints finished JSON objects as one array and separates the --json flag from a verb's other
 * arguments.
 */
#include "json_text.h"

#include <cstdio>

#include "core/json_writer.h"

void print_json_array(const std::vector<std::string>& objects) {
  std::fputs((json_array(objects, 0) + "\n").c_str(), stdout);
}

// Appends to *rest without clearing it first.
bool take_json_flag(const std::vector<std::string>& args, std::vector<std::string>* rest) {
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
    } else {
      rest->push_back(a);
    }
  }
  return json;
}
