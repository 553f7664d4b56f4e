/*
 * Puts a frame around a scroll area, clips the area's own bars out of view and lays skinned bars
 * where they would be. WrapControl builds the nesting and connects signals and event filters; from
 * then on Layout places everything. Requests of a skinned bar reach the control through
 * OnBarScroll, and changes of the control come back through FollowControl or the sync timer.
 * m_bBusy stops FollowControl from reacting to signals the frame causes itself.
 */
#include "skin_scroll_wnd.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>

#include "list_ctrl_ex.h"

namespace {
// The control's own scroll bars, one cell thick.
class CellThickStyle : public QProxyStyle {
 public:
  explicit CellThickStyle(int cell) : m_cell(cell) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // Layout gives the skinned bars the rectangles of the control's own bars, so those must be
    // exactly as thick as a sheet cell.
    if (metric == PM_ScrollBarExtent) return m_cell;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  int m_cell;
};

constexpr int CORNER_COLUMN = 8;
}  // namespace

CSkinScrollWnd::CSkinScrollWnd() {
  setObjectName(QStringLiteral("SkinScrollBarFrame"));
  m_timerSync.setInterval(SYNC_MS);
  connect(&m_timerSync, &QTimer::timeout, this, &CSkinScrollWnd::OnTimer);
}

CSkinScrollWnd::~CSkinScrollWnd() {
  // The control usually goes down with the frame: no word back from it.
  if (m_pControl) disconnect(m_pControl, nullptr, this, nullptr);
}

QScrollBar* CSkinScrollWnd::ControlBar(bool vertical) const {
  if (!m_pControl) return nullptr;
  return vertical ? m_pControl->verticalScrollBar() : m_pControl->horizontalScrollBar();
}

bool CSkinScrollWnd::WrapControl(QAbstractScrollArea* control, const QImage* sheet) {
  if (!control || m_pControl) return false;
  m_pControl = control;
  m_hBmpScroll = sheet && !sheet->isNull() ? sheet : nullptr;
  // The sheet is nine cells wide: 144 pixels make cells of 16. Without a sheet the default size
  // stays.
  if (m_hBmpScroll) m_nCellSize = m_hBmpScroll->width() / 9;

  // The frame takes the control's place, size, id, stacking and border.
  const QRect place = control->geometry();
  // Read before the reparenting below, which hides the control. isHidden also gives the right
  // answer while the parent window is not shown yet.
  const bool visible = !control->isHidden();
  setParent(control->parentWidget());
  stackUnder(control);
  setProperty("controlId", control->property("controlId"));
  setPalette(control->palette());
  setFrameShape(control->frameShape());
  setFrameShadow(control->frameShadow());
  setLineWidth(control->lineWidth());
  setMidLineWidth(control->midLineWidth());
  // The frame now draws the border; keeping the control's own would show a second one inside it.
  control->setFrameShape(QFrame::NoFrame);
  setGeometry(place);

  m_wndLimit = new QWidget(this);
  m_wndLimit->setObjectName(QStringLiteral("LIMIT"));
  m_wndLimit->setProperty("controlId", ID_LIMIT);
  m_wndLimit->setGeometry(contentsRect());
  m_sbHorz = new CSkinScrollBar(Qt::Horizontal, this);
  m_sbVert = new CSkinScrollBar(Qt::Vertical, this);
  m_sbHorz->setProperty("controlId", ID_SCROLL_HORZ);
  m_sbVert->setProperty("controlId", ID_SCROLL_VERT);

  control->setParent(m_wndLimit);
  control->setGeometry(QRect(QPoint(0, 0), contentsRect().size()));
  control->setVisible(visible);
  for (bool vertical : {false, true}) {
    CSkinScrollBar* bar = SkinBar(vertical);
    bar->hide();
    bar->SetScrollBitmap(m_hBmpScroll);
    connect(bar, &CSkinScrollBar::scrollRequest, this,
            [this, vertical](int code, int pos) { OnBarScroll(vertical, code, pos); });

    QScrollBar* own = ControlBar(vertical);
    auto* style = new CellThickStyle(m_nCellSize);
    // setStyle does not take ownership, so the frame becomes the parent that deletes the style.
    style->setParent(this);
    own->setStyle(style);
    own->installEventFilter(this);
    // QAbstractScrollArea keeps each bar in a container widget, and it is the container that gets
    // moved, shown or hidden, so it is watched as well.
    if (own->parentWidget() && own->parentWidget() != control) own->parentWidget()->installEventFilter(this);
    connect(own, &QScrollBar::valueChanged, this, [this, vertical] { FollowControl(vertical); });
    connect(own, &QScrollBar::rangeChanged, this, [this, vertical] { FollowControl(vertical); });
  }
  control->installEventFilter(this);
  // A control destroyed on its own takes its frame along.
  connect(control, &QObject::destroyed, this, &QObject::deleteLater);
  setVisible(visible);
  Layout();
  m_timerSync.start();
  return true;
}

void CSkinScrollWnd::Layout() {
  // A resize can arrive before WrapControl has made the clipping child.
  if (!m_pControl || !m_wndLimit) return;
  m_bBusy = true;
  const QRect inside = contentsRect();
  // What shows of the control: the inside less its own bars.
  QRect limit = inside;
  QRect place[2];
  bool present[2] = {false, false};
  for (bool vertical : {false, true}) {
    QScrollBar* own = ControlBar(vertical);
    CSkinScrollBar* bar = SkinBar(vertical);
    // Asked relative to the control, so a bar counts as present even while the window as a whole
    // is hidden.
    present[vertical] = own && own->isVisibleTo(m_pControl) && !own->size().isEmpty();
    if (!present[vertical]) {
      bar->hide();
      continue;
    }
    // Mapped into the control and then shifted by the inside's corner, the result does not depend
    // on where the control currently sits in the clipping child.
    place[vertical] = QRect(own->mapTo(m_pControl, QPoint(0, 0)) + inside.topLeft(), own->size());
    const QRect& p = place[vertical];
    // A vertical bar at the left edge, as in right-to-left layouts, cuts the limit from the left,
    // otherwise from the right: with an inside of 0 to 199 and a bar at 184, the limit ends at
    // 183.
    if (vertical && p.left() <= inside.left())
      limit.setLeft(std::max(limit.left(), p.right() + 1));
    else if (vertical)
      limit.setRight(std::min(limit.right(), p.left() - 1));
    else
      limit.setBottom(std::min(limit.bottom(), p.top() - 1));
  }
  m_wndLimit->setGeometry(limit);
  // The control keeps the full inside size and is moved against the limit, which pushes its bars
  // out of the clip. With a left bar of 16 pixels the limit starts 16 further in and the control
  // goes to x -16.
  m_pControl->setGeometry(QRect(inside.topLeft() - limit.topLeft(), inside.size()));
  for (bool vertical : {false, true}) {
    if (!present[vertical]) continue;
    CSkinScrollBar* bar = SkinBar(vertical);
    QScrollBar* own = ControlBar(vertical);
    bar->setGeometry(place[vertical]);
    bar->SetScrollInfo(ScrollInfoOf(*own), true);
    bar->setEnabled(ScrollBarEnabled(ScrollInfoOf(*own)));
    bar->raise();
    bar->show();
  }
  m_nCorner = 0;
  // The corner box lies below the vertical bar, so that bar's side decides between left and right.
  if (present[0] && present[1]) m_nCorner = place[1].left() < place[0].left() ? 1 : 2;
  update();
  m_bBusy = false;
}

void CSkinScrollWnd::QueueLayout() {
  // The control lays its own bars out first; follow once it is done. Also
  // while the frame itself moves the control: that may show or hide a bar.
  if (m_bLayoutQueued) return;
  m_bLayoutQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the call, so that events raised by Layout itself can queue another pass;
        // until then a burst of events shares one.
        m_bLayoutQueued = false;
        Layout();
      },
      Qt::QueuedConnection);
}

void CSkinScrollWnd::FollowControl(bool vertical) {
  if (m_bBusy) return;
  QScrollBar* own = ControlBar(vertical);
  CSkinScrollBar* bar = SkinBar(vertical);
  // A bar being dragged keeps its own state; OnBarScroll brings it up to date when the drag ends.
  if (!own || bar->m_bDragging) return;
  const scroll_info si = ScrollInfoOf(*own);
  if (!ScrollStateDiffers(si, bar->GetScrollInfo())) return;
  bar->SetScrollInfo(si, true);
  bar->setEnabled(ScrollBarEnabled(si));
}

void CSkinScrollWnd::OnBarScroll(bool vertical, int code, int pos) {
  if (!m_pControl) return;
  m_bBusy = true;
  if (auto* list = qobject_cast<CListCtrlEx*>(m_pControl.data()))
    list->OnScrollMessage(vertical, code, pos);
  else if (QScrollBar* own = ControlBar(vertical))
    ApplyScrollCode(*own, code, pos);
  m_bBusy = false;
  // FollowControl ignored the control's signals during the request, so the new state is copied
  // here. While tracking, the bar goes by its own nTrackPos instead.
  if (code != SB_THUMBTRACK)
    if (QScrollBar* own = ControlBar(vertical)) SkinBar(vertical)->SetScrollInfo(ScrollInfoOf(*own), true);
}

// Also catches changes that come without a value or range signal, such as a new page step.
void CSkinScrollWnd::OnTimer() {
  for (bool vertical : {true, false}) {
    CSkinScrollBar* bar = SkinBar(vertical);
    QScrollBar* own = ControlBar(vertical);
    if (!bar || !own || !bar->isVisibleTo(this) || bar->m_bDragging) continue;
    const scroll_info si = ScrollInfoOf(*own);
    if (ScrollStateDiffers(si, bar->GetScrollInfo())) bar->SetScrollInfo(si, true);
  }
}

bool CSkinScrollWnd::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest: QueueLayout(); break;
    default: break;
  }
  return QFrame::eventFilter(watched, event);
}

void CSkinScrollWnd::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Layout();
}

void CSkinScrollWnd::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!m_hBmpScroll || m_nCorner == 0) return;
  QPainter dc(this);
  const QRect cr = contentsRect();
  const int cell = m_nCellSize;
  // Row 1 of the corner column holds the bottom left box, row 0 the bottom right one. The + 1 is
  // there because QRect's bottom() and right() are the last pixels inside.
  if (m_nCorner == 1)
    dc.drawImage(QPoint(cr.left(), cr.bottom() + 1 - cell), *m_hBmpScroll,
                 QRect(CORNER_COLUMN * cell, cell, cell, cell));
  else
    dc.drawImage(QPoint(cr.right() + 1 - cell, cr.bottom() + 1 - cell), *m_hBmpScroll,
                 QRect(CORNER_COLUMN * cell, 0, cell, cell));
}
