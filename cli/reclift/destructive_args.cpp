/*
 * Both helpers work on the argument text alone and print nothing, leaving any message to the
 * caller.
 */
#include "destructive_args.h"

#include <algorithm>

int64_t parse_count(const std::string& text, int64_t max) {
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  int64_t n = std::stoll(text);
  return n <= max ? n : -1;
}

bool take_yes_flag(verb_args& args) {
  auto it = std::find(args.begin(), args.end(), "--yes");
  if (it == args.end()) return false;
  // Just the first one goes; a second stays in args.
  args.erase(it);
  return true;
}
