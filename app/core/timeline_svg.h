// The time line as an SVG picture (the report's and `timeline --svg`): a row
// per channel, a bar per span, coloured by record type, hatched where suspect
// or partial, outlined where recovered, over an axis in recorder time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/timeline.h"

struct timeline_picture {
  int64_t from = 0;  // the window shown, recorder wall-clock seconds
  int64_t to = 0;
  std::vector<int> channels;  // 0-based, one row each, in this order
  std::string title;
  bool day_lines = false;  // a line at every midnight (the whole-disk picture)
  bool offset_given = false;
  int64_t offset_seconds = 0;  // real minus recorder: a second axis row of real time
  int width = 960;             // pixels
};

// A picture with what it shows.
struct timeline_chart {
  timeline_picture picture;
  std::vector<timeline_span> spans;
};

// The picture's plot width in pixels: one pixel spans (to - from) / this.
int timeline_plot_width(const timeline_picture& picture);
// The seconds one pixel spans: spans closer than this may be merged first.
int64_t timeline_pixel_seconds(const timeline_picture& picture);

// A whole <svg> element (no XML prolog, so it can stand inline in HTML).
// Spans outside the window or on channels not listed are left out.
std::string timeline_svg(const timeline_picture& picture, const std::vector<timeline_span>& spans);

// The fill colour of a record type letter ('*' for spans of several types).
const char* type_colour(char type);
