/*
 * Separates --jobs and its value from the other arguments; *args and *jobs change only when the
 * whole list has passed.
 */
#include "jobs_arg.h"

#include <string>

int take_jobs_arg(verb_args* args, unsigned* jobs) {
  const std::string wrong = "--jobs takes a number from 1 to " + std::to_string(MAX_JOBS);
  verb_args rest;
  unsigned n = 0;
  for (size_t i = 0; i < args->size(); ++i) {
    if ((*args)[i] != "--jobs") {
      rest.push_back((*args)[i]);
      continue;
    }
    if (i + 1 >= args->size()) return usage_error(wrong);
    const std::string& v = (*args)[++i];
    // Three digits are enough for 256; 999 passes here and fails the range check below.
    if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos)
      return usage_error(wrong);
    // When --jobs is repeated, each value is checked and the last one counts.
    n = static_cast<unsigned>(std::stoul(v));
    if (n < 1 || n > MAX_JOBS) return usage_error(wrong);
  }
  *args = rest;
  *jobs = n;
  return EXIT_OK;
}
