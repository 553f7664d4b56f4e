// Gives a scrolling view skinned scroll bars. The view keeps its own bars,
// made exactly one cell thick so its client area leaves one cell for each;
// the frame lays a skinned bar over each of them and the corner box between
// them, forwards the skinned bars' requests to the view and keeps the
// skinned bars in step with the view's scroll state.
#pragma once
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "skin_scrollbar.h"

class QAbstractScrollArea;
class QScrollBar;

// Control ids of the frame's children.
constexpr int ID_SCROLL_HORZ = 100, ID_SCROLL_VERT = 101;
constexpr int TIMER_SYNC = 100, SYNC_MS = 500;

class CSkinScrollWnd : public QWidget {
  Q_OBJECT
 public:
  CSkinScrollWnd();

  // Wraps control with the lent sheet; the frame becomes the control's
  // child and is deleted with it.
  bool WrapControl(QAbstractScrollArea* control, const QImage* sheet);

  // A scroll request of one of the bars: forwarded to the control, then
  // (except while the thumb is tracked) the control's state goes back into
  // the bar.
  void OnBarScroll(bool vertical, int code, int pos);
  // Timer 100: puts a changed control state into bars that are not dragged.
  void OnTimer();
  // Places the bars over the control's own bars and picks the corner box.
  void Layout();

  int m_nCellSize = 16;
  CSkinScrollBar* m_sbHorz = nullptr;
  CSkinScrollBar* m_sbVert = nullptr;
  const QImage* m_hBmpScroll = nullptr;
  bool m_bBusy = false;
  int m_nCorner = 0;  // 0 none, 1 bottom left, 2 bottom right

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QScrollBar* ControlBar(bool vertical) const;
  CSkinScrollBar* SkinBar(bool vertical) const { return vertical ? m_sbVert : m_sbHorz; }
  // After the control changed: its state into the bar (when it differs).
  void FollowControl(bool vertical);

  QPointer<QAbstractScrollArea> m_pControl;
  QTimer m_timerSync;
  bool m_bLayoutQueued = false;
};
