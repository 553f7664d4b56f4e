// Gives a scrolling view skinned scroll bars. The frame takes the view's
// place, size and id in its parent and holds the view inside a clipping
// child "LIMIT", so the view's own bars (made exactly one cell thick) fall
// outside what shows; a skinned bar lies where each of them would be, with
// the corner box between them. The frame forwards the skinned bars'
// requests to the view and keeps them in step with the view's scroll state.
// Disabling the view leaves its skinned bars working.
#pragma once
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include "skin_scrollbar.h"

class QAbstractScrollArea;
class QScrollBar;

// Control ids of the frame's children.
constexpr int ID_SCROLL_HORZ = 100, ID_SCROLL_VERT = 101, ID_LIMIT = 200;
constexpr int TIMER_SYNC = 100, SYNC_MS = 500;

class CSkinScrollWnd : public QFrame {
  Q_OBJECT
 public:
  CSkinScrollWnd();
  ~CSkinScrollWnd() override;

  // Wraps control with the lent sheet. The frame takes the control's border,
  // and is deleted with the control (or with the control's parent).
  bool WrapControl(QAbstractScrollArea* control, const QImage* sheet);

  // A scroll request of one of the bars: forwarded to the control, then
  // (except while the thumb is tracked) the control's state goes back into
  // the bar.
  void OnBarScroll(bool vertical, int code, int pos);
  // Timer 100: puts a changed control state into bars that are not dragged.
  void OnTimer();
  // Sizes the clipping window, places the bars where the control's own bars
  // are and picks the corner box.
  void Layout();

  int m_nCellSize = 16;
  CSkinScrollBar* m_sbHorz = nullptr;
  CSkinScrollBar* m_sbVert = nullptr;
  QWidget* m_wndLimit = nullptr;
  const QImage* m_hBmpScroll = nullptr;
  bool m_bBusy = false;
  int m_nCorner = 0;  // 0 none, 1 bottom left, 2 bottom right

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QScrollBar* ControlBar(bool vertical) const;
  CSkinScrollBar* SkinBar(bool vertical) const { return vertical ? m_sbVert : m_sbHorz; }
  // After the control changed: its state into the bar (when it differs).
  void FollowControl(bool vertical);
  void QueueLayout();

  QPointer<QAbstractScrollArea> m_pControl;
  QTimer m_timerSync;
  bool m_bLayoutQueued = false;
};
