// The adapter's recording names: HH.MM.SS-HH.MM.SS[TYPE][@cluster][repeat].ext
#pragma once
#include <string>
#include <string_view>

struct name_times {
  int start_hour, start_minute, start_second;
  int end_hour, end_minute, end_second;
};

// Reads the two times of day at the front of a name; false unless both are
// two-digit groups forming valid times of day.
bool parse_name_times(std::string_view name, name_times* out);
// The text between the first "[" and the first "]" after it; empty when
// there is none.
std::string_view name_type_text(std::string_view name);
// Type letter T matches every name; another letter matches names whose
// type text contains it (case matters).
bool name_matches_type(std::string_view name, char type_letter);
// True for the letters a search accepts: T, R, C, A, M.
bool is_type_letter(char letter);
// The name of a copy some of whose sectors could not be read: "[partial]"
// before the extension, as a recovered copy names its completeness.
std::string partial_copy_name(std::string_view name);
