/*
 * Escapes text, prints ready-made objects as an array and filters --json out of an argument list.
 */
#include "json_text.h"

#include <cstdio>

#include "core/text_escape.h"

std::string json_string(std::string_view s) { return json_quote(s); }

void print_json_array(const std::vector<std::string>& objects) {
  std::fputs("[", stdout);
  // The comma goes before each object but the first, so none trails; an empty list prints as [].
  for (size_t i = 0; i < objects.size(); ++i) std::printf("%s\n  %s", i ? "," : "", objects[i].c_str());
  std::fputs(objects.empty() ? "]\n" : "\n]\n", stdout);
}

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
