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
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_ScrollBarExtent) return m_cell;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  int m_cell;
};

constexpr int CORNER_COLUMN = 8;
}  // namespace

CSkinScrollWnd::CSkinScrollWnd() {
  m_timerSync.setInterval(SYNC_MS);
  connect(&m_timerSync, &QTimer::timeout, this, &CSkinScrollWnd::OnTimer);
}

QScrollBar* CSkinScrollWnd::ControlBar(bool vertical) const {
  if (!m_pControl) return nullptr;
  return vertical ? m_pControl->verticalScrollBar() : m_pControl->horizontalScrollBar();
}

bool CSkinScrollWnd::WrapControl(QAbstractScrollArea* control, const QImage* sheet) {
  if (!control) return false;
  m_pControl = control;
  m_hBmpScroll = sheet && !sheet->isNull() ? sheet : nullptr;
  if (m_hBmpScroll) m_nCellSize = m_hBmpScroll->width() / 9;

  setParent(control);
  m_sbHorz = new CSkinScrollBar(Qt::Horizontal, this);
  m_sbVert = new CSkinScrollBar(Qt::Vertical, this);
  m_sbHorz->setProperty("controlId", ID_SCROLL_HORZ);
  m_sbVert->setProperty("controlId", ID_SCROLL_VERT);
  for (bool vertical : {false, true}) {
    CSkinScrollBar* bar = SkinBar(vertical);
    bar->hide();
    bar->SetScrollBitmap(m_hBmpScroll);
    connect(bar, &CSkinScrollBar::scrollRequest, this,
            [this, vertical](int code, int pos) { OnBarScroll(vertical, code, pos); });

    QScrollBar* own = ControlBar(vertical);
    auto* style = new CellThickStyle(m_nCellSize);
    style->setParent(this);
    own->setStyle(style);
    own->installEventFilter(this);
    if (own->parentWidget() && own->parentWidget() != control)
      own->parentWidget()->installEventFilter(this);
    connect(own, &QScrollBar::valueChanged, this, [this, vertical] { FollowControl(vertical); });
    connect(own, &QScrollBar::rangeChanged, this, [this, vertical] { FollowControl(vertical); });
  }
  control->installEventFilter(this);
  Layout();
  m_timerSync.start();
  return true;
}

void CSkinScrollWnd::Layout() {
  if (!m_pControl) return;
  m_bBusy = true;
  const QRect area = m_pControl->contentsRect();
  QRegion shown;
  bool present[2] = {false, false};
  for (bool vertical : {false, true}) {
    QScrollBar* own = ControlBar(vertical);
    CSkinScrollBar* bar = SkinBar(vertical);
    present[vertical] = own && own->isVisibleTo(m_pControl) && own->width() > 0;
    if (!present[vertical]) {
      bar->hide();
      continue;
    }
    const QRect place(own->mapTo(m_pControl, QPoint(0, 0)) - area.topLeft(), own->size());
    bar->setGeometry(place);
    bar->SetScrollInfo(ScrollInfoOf(*own), true);
    bar->setEnabled(ScrollBarEnabled(ScrollInfoOf(*own)));
    bar->show();
    shown += place;
  }
  m_nCorner = 0;
  if (present[0] && present[1]) {
    const bool left = m_sbVert->x() < m_sbHorz->x();
    m_nCorner = left ? 1 : 2;
    const int x = left ? 0 : area.width() - m_nCellSize;
    shown += QRect(x, area.height() - m_nCellSize, m_nCellSize, m_nCellSize);
  }
  if (shown.isEmpty()) {
    // Nothing to show: the frame must not cover the control.
    setGeometry(QRect(area.topLeft(), QSize(0, 0)));
  } else {
    setGeometry(area);
    setMask(shown);
    raise();
    show();
  }
  update();
  m_bBusy = false;
}

void CSkinScrollWnd::FollowControl(bool vertical) {
  if (m_bBusy) return;
  QScrollBar* own = ControlBar(vertical);
  CSkinScrollBar* bar = SkinBar(vertical);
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
  if (code != SB_THUMBTRACK)
    if (QScrollBar* own = ControlBar(vertical)) SkinBar(vertical)->SetScrollInfo(ScrollInfoOf(*own), true);
}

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
    case QEvent::LayoutRequest:
      // The control lays its own bars out first; follow once it is done.
      if (!m_bBusy && watched != this && !m_bLayoutQueued) {
        m_bLayoutQueued = true;
        QMetaObject::invokeMethod(this, [this] {
          m_bLayoutQueued = false;
          Layout();
        }, Qt::QueuedConnection);
      }
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void CSkinScrollWnd::paintEvent(QPaintEvent*) {
  if (!m_hBmpScroll || m_nCorner == 0) return;
  QPainter dc(this);
  const QRect cr = rect();
  const int cell = m_nCellSize;
  if (m_nCorner == 1)
    dc.drawImage(QPoint(cr.left(), cr.bottom() + 1 - cell), *m_hBmpScroll,
                 QRect(CORNER_COLUMN * cell, cell, cell, cell));
  else
    dc.drawImage(QPoint(cr.right() + 1 - cell, cr.bottom() + 1 - cell), *m_hBmpScroll,
                 QRect(CORNER_COLUMN * cell, 0, cell, cell));
}
