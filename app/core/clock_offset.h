// The recorder clock's offset against a reference clock, as the examiner
// noted it: "+HH:MM:SS" / "-HH:MM:SS", or "RECORDER_TIME=REAL_TIME" with two
// "YYYY-MM-DD HH:MM:SS". Real time = recorder time + offset, counted on the
// wall clock (no time zone), so the result is the same in every zone.
#pragma once
#include <cstdint>
#include <string>

#include "core/wall_time.h"
#include "core/text_template.h"

struct clock_offset {
  bool given = false;   // false: no offset was given (real time unknown)
  int64_t seconds = 0;  // real minus recorder
  std::string text;     // exactly as given
};

// Parses either form; false with *error set when the text is malformed:
// the command line's words (naming --clock-offset), or with translate the
// window's, through its language lookup.
bool parse_clock_offset(const std::string& text, clock_offset* out, std::string* error,
                        translate_fn translate = nullptr);
// "+HH:MM:SS" or "-HH:MM:SS" (hours may exceed two digits).
std::string format_offset(int64_t seconds);
// The wall-clock time seconds after t (seconds may be negative); false
// when the result leaves the years 1900-9999.
bool shift_civil_time(const civil_time& t, int64_t seconds, civil_time* out);
// "YYYY-MM-DD HH:MM:SS" of the corrected time, or "" when t cannot be shifted.
std::string corrected_text(const civil_time& t, const clock_offset& offset);
