// The time line's colours: defaults that match the result list, or those
// skin.ini gives in section TimelineColors (keys Background, Text, Grid,
// Regular, Alarm, Motion, Card, H, Several, Ticked, Focus; each "r,g,b").
#pragma once
#include <string>

#include "colorref.h"

struct timeline_colors {
  COLORREF background = 0x7E5943;  // the list's background
  COLORREF text = 0xC8C8C8;
  COLORREF grid = MakeColorRef(100, 122, 154);
  COLORREF regular = MakeColorRef(0x3b, 0x73, 0xb9);
  COLORREF alarm = MakeColorRef(0xd1, 0x40, 0x3a);
  COLORREF motion = MakeColorRef(0xe6, 0x9a, 0x28);
  COLORREF card = MakeColorRef(0x3a, 0x9a, 0x5b);
  COLORREF h = MakeColorRef(0x8a, 0x5a, 0xb5);
  COLORREF several = MakeColorRef(0x5c, 0x5c, 0x5c);
  COLORREF ticked = MakeColorRef(0xff, 0xe0, 0x40);
  COLORREF focus = MakeColorRef(0xff, 0xff, 0xff);

  // The fill of a record type letter ('*' for several types in one span).
  COLORREF of_type(char type) const;
};

timeline_colors read_timeline_colors(const std::string& skin_ini);
