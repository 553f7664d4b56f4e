/*
 * Starts from the default palette, lets each filled key of the ini section replace one colour, and
 * maps record type letters to fills.
 */
#include "timeline_colors.h"

#include "base/ini.h"
#include "skin_values.h"

namespace {
constexpr char SECTION[] = "TimelineColors";

void read_key(const std::string& skin_ini, const char* key, COLORREF* colour) {
  const std::string value = ini_read_string(skin_ini, SECTION, key, "");
  // An empty result leaves the caller's default in place; anything else replaces all three
  // components, so "200,10" gives (200, 10, 0).
  if (!value.empty()) *colour = ParseColor(value);
}
}  // namespace

COLORREF timeline_colors::of_type(char type) const {
  switch (type) {
    case 'R': return regular;
    case 'A': return alarm;
    case 'M': return motion;
    case 'C': return card;
    case 'H': return h;
    // Takes '*' and every unlisted letter, lower case included, so an unknown type still gets a
    // colour.
    default: return several;
  }
}

timeline_colors read_timeline_colors(const std::string& skin_ini) {
  timeline_colors c;
  read_key(skin_ini, "Background", &c.background);
  read_key(skin_ini, "Text", &c.text);
  read_key(skin_ini, "Grid", &c.grid);
  read_key(skin_ini, "Regular", &c.regular);
  read_key(skin_ini, "Alarm", &c.alarm);
  read_key(skin_ini, "Motion", &c.motion);
  read_key(skin_ini, "Card", &c.card);
  read_key(skin_ini, "H", &c.h);
  read_key(skin_ini, "Several", &c.several);
  read_key(skin_ini, "Ticked", &c.ticked);
  read_key(skin_ini, "Focus", &c.focus);
  return c;
}
