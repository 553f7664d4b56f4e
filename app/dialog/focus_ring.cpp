/*
 * Moves a single overlay to whichever watched control gains the focus, driven by the
 * application-wide focusChanged signal, and hides it when the focus goes elsewhere.
 */
#include "dialog/focus_ring.h"

#include <QApplication>
#include <QPainter>

namespace {
constexpr int RING = 2;  // pixels of frame outside the control
}

CFocusRing::CFocusRing(QWidget* parent, QColor colour) : QWidget(parent), m_colour(colour) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

void CFocusRing::OnFocusChanged(QWidget* now) {
  for (const QPointer<QWidget>& control : m_watched) {
    // A selector's line edit or pop-up belongs to it.
    if (!control || !now || (now != control && !control->isAncestorOf(now))) continue;
    m_around = control;
    // geometry() is in the parent's coordinates, so a watched control must be a direct child of
    // the ring's own parent.
    setGeometry(control->geometry().adjusted(-RING, -RING, RING, RING));
    show();
    raise();
    update();
    return;
  }
  m_around = nullptr;
  hide();
}

void CFocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(m_colour, RING));
  // The pen straddles its path, so insetting by half its width keeps the whole stroke inside the
  // widget.
  painter.drawRect(rect().adjusted(RING / 2, RING / 2, -RING / 2 - 1, -RING / 2 - 1));
}
