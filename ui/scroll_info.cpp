/*
 * Converts a QScrollBar's state into a range that covers the whole content, and carries out scroll
 * codes as slider actions or plain value changes.
 */
#include "scroll_info.h"

#include <QScrollBar>

scroll_info ScrollInfoOf(const QScrollBar& bar) {
  scroll_info si;
  si.nMin = bar.minimum();
  si.nPage = static_cast<unsigned>(std::max(bar.pageStep(), 0));
  // Maximum 90 with page step 10 gives nMax 90 + 10 - 1 = 99.
  si.nMax = bar.maximum() + static_cast<int>(si.nPage) - 1;
  // With page step 0 the sum lands one below the maximum, so an empty range would otherwise end
  // before nMin.
  if (si.nMax < si.nMin) si.nMax = si.nMin;
  si.nPos = bar.value();
  return si;
}

bool ScrollStateDiffers(const scroll_info& a, const scroll_info& b) {
  return a.nMin != b.nMin || a.nMax != b.nMax || a.nPage != b.nPage || a.nPos != b.nPos;
}

bool ScrollBarEnabled(const scroll_info& si) { return static_cast<unsigned>(si.nMax) >= si.nPage; }

void ApplyScrollCode(QScrollBar& bar, int code, int pos) {
  switch (code) {
    case SB_LINEUP: bar.triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case SB_LINEDOWN: bar.triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case SB_PAGEUP: bar.triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case SB_PAGEDOWN: bar.triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: bar.setValue(pos); break;
    case SB_TOP: bar.setValue(bar.minimum()); break;
    case SB_BOTTOM: bar.setValue(bar.maximum()); break;
    default: break;
  }
}
