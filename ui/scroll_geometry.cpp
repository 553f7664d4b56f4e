/*
 * Maps a scroll bar's range, page and position to pixels along its length and back. PartSpan takes
 * its edges from ScrollMetrics, PartAt asks PartSpan, and DragPosition uses the same thumb and
 * track, so hit testing and dragging share one layout.
 */
#include "scroll_geometry.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr int MIN_THUMB = 6;

int64_t scroll_range(const scroll_info& si) { return int64_t{si.nMax} - si.nMin + 1 - int64_t{si.nPage}; }

// Thumb length from the page's share of the range; never beyond the track.
int thumb_length(const scroll_info& si, int track) {
  if (track <= 5) return 0;
  const int64_t units = int64_t{si.nMax} - si.nMin + 1;
  if (units <= 0) return track;
  // With 100 units and a track of 100, a page of 10 gives 10 pixels, and a page of 1 gives 1,
  // raised to 6.
  const uint64_t share = uint64_t{si.nPage} * static_cast<uint64_t>(track) / static_cast<uint64_t>(units);
  return static_cast<int>(std::min<uint64_t>(std::max<uint64_t>(share, MIN_THUMB), track));
}
}  // namespace

scroll_metrics ScrollMetrics(const scroll_info& si, int length, int cell, bool forDrawing) {
  scroll_metrics m;
  const int64_t range = std::max<int64_t>(scroll_range(si), 0);
  m.track = std::max(length - 2 * cell, 0);
  m.thumb = thumb_length(si, m.track);
  // With nothing to scroll the drawn thumb vanishes, while PartAt passes false and gets a thumb
  // that fills a track of 6 pixels or more.
  if (forDrawing && range == 0) m.thumb = 0;
  // Without room for a track the two arrows split the length: 30 pixels with cells of 20 give 15
  // each.
  m.arrow = m.track == 0 ? length / 2 : cell;
  const int pos = si.nTrackPos != -1 ? si.nTrackPos : si.nPos;
  m.offset = range == 0 ? (m.track - m.thumb) / 2
                        : static_cast<int>(int64_t{m.track - m.thumb} * pos / range);
  m.offset = std::clamp(m.offset, 0, m.track - m.thumb);
  return m;
}

part_span PartSpan(const scroll_info& si, int length, int cell, int part, bool forDrawing) {
  const scroll_metrics m = ScrollMetrics(si, length, cell, forDrawing);
  const int a = m.arrow, o = m.offset, t = m.thumb;
  switch (part) {
    case PART_LINEUP: return {0, a};
    case PART_PAGEUP: return {a, a + o};
    case PART_THUMB: return {a + o, a + o + t};
    case PART_PAGEDOWN: return {a + o + t, length - a};
    case PART_LINEDOWN: return {length - a, length};
    default: return {};
  }
}

int PartAt(const scroll_info& si, int length, int cell, int v) {
  if (v < 0) return PART_NONE;
  for (int part : {PART_LINEUP, PART_PAGEUP, PART_THUMB, PART_PAGEDOWN, PART_LINEDOWN})
    if (PartSpan(si, length, cell, part, false).Contains(v)) return part;
  return PART_NONE;
}

int LastPosition(const scroll_info& si) {
  const int64_t page = std::max<int64_t>(si.nPage, 1);
  return static_cast<int>(std::max<int64_t>(int64_t{si.nMax} - page + 1, si.nMin));
}

int DragPosition(const scroll_info& si, int length, int cell, int startPos, int delta) {
  const scroll_metrics m = ScrollMetrics(si, length, cell, false);
  const int64_t range = scroll_range(si);
  const int64_t room = m.track - m.thumb;
  // Thumb pixels become positions by range over free track: with a range of 90 and room of 45, a
  // drag of 10 adds 20.
  int64_t p = startPos + (room == 0 ? 0 : int64_t{delta} * range / room);
  p = std::min<int64_t>(p, int64_t{si.nMax} - si.nMin - int64_t{si.nPage} + 1);
  // The lower bound is applied last, so nMin wins when the page exceeds the range.
  p = std::max<int64_t>(p, si.nMin);
  return static_cast<int>(p);
}
