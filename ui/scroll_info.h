// A scroll state as the window system describes it, and the bridge to the
// toolkit's scroll bars: the range nMin..nMax covers the whole content, nPage
// the visible part, nPos the first visible unit.
#pragma once
#include <cstdint>

class QScrollBar;

struct scroll_info {
  int nMin = 0;
  int nMax = 0;
  unsigned nPage = 0;
  int nPos = 0;
  int nTrackPos = -1;  // -1: no thumb drag under way
};

// Scroll codes of a scroll request.
enum scroll_code : int {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};

// The state of a toolkit scroll bar (whose maximum is the last first
// position) in the window system's terms.
scroll_info ScrollInfoOf(const QScrollBar& bar);
// nMin, nMax, nPage or nPos differ.
bool ScrollStateDiffers(const scroll_info& a, const scroll_info& b);
// A bar shows an enabled state when its content does not fit: nMax >= nPage.
bool ScrollBarEnabled(const scroll_info& si);
// Carries out a scroll request on a toolkit scroll bar.
void ApplyScrollCode(QScrollBar& bar, int code, int pos);
