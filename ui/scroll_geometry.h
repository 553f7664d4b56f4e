// Geometry of a skinned scroll bar along its axis: arrows of one cell at
// both ends, the track between them and a thumb proportional to the page.
#pragma once
#include "scroll_info.h"

// Parts of a bar, numbered as the scroll codes they send; the thumb is 5.
enum scroll_part : int {
  PART_NONE = -1,
  PART_LINEUP = 0,
  PART_LINEDOWN = 1,
  PART_PAGEUP = 2,
  PART_PAGEDOWN = 3,
  PART_THUMB = 5,
};

struct part_span {
  int begin = 0, end = 0;  // [begin, end) along the axis
  bool Contains(int v) const { return v >= begin && v < end; }
  int Length() const { return end - begin; }
  friend bool operator==(const part_span&, const part_span&) = default;
};

struct scroll_metrics {
  int track = 0;   // length between the arrows
  int thumb = 0;   // thumb length
  int arrow = 0;   // arrow length
  int offset = 0;  // thumb start inside the track
};

// The bar's metrics for a length and cell size; forDrawing also hides the
// thumb when there is nothing to scroll.
scroll_metrics ScrollMetrics(const scroll_info& si, int length, int cell, bool forDrawing);
// The span of a part; an unknown part is empty.
part_span PartSpan(const scroll_info& si, int length, int cell, int part, bool forDrawing);
// The part at coordinate v along the axis, or PART_NONE.
int PartAt(const scroll_info& si, int length, int cell, int v);
// The last position the content can be scrolled to: nMax - nPage + 1 (the
// last page starts there), never below nMin.
int LastPosition(const scroll_info& si);
// The position a thumb drag of delta pixels from startPos leads to.
int DragPosition(const scroll_info& si, int length, int cell, int startPos, int delta);
