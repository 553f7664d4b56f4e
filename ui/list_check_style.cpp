/*
 * Draws the item view check indicator itself, in the text colour of the option's palette, and
 * passes every other primitive to the proxied style.
 */
#include "list_check_style.h"

#include <QPainter>
#include <QStyleOption>

void CListCheckStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
  if (element != PE_IndicatorItemViewItemCheck) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  // The square is two pixels smaller than the shorter side and centred: a 15 by 15 rectangle gives
  // a 13 pixel box.
  const int side = std::min(option->rect.width(), option->rect.height()) - 2;
  QRect box(0, 0, side, side);
  box.moveCenter(option->rect.center());
  const QColor ink = option->palette.color(QPalette::Text);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(QPen(ink, 1));
  painter->setBrush(Qt::NoBrush);
  // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's size, so the
  // right and bottom edges come in by one.
  painter->drawRect(box.adjusted(0, 0, -1, -1));
  if (option->state & State_On) {
    // A tick, two pixels wide.
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF in = QRectF(box).adjusted(2.5, 2.5, -2.5, -2.5);
    const QPointF tick[] = {
        {in.left(), in.center().y()}, {in.left() + in.width() * 0.4, in.bottom()}, {in.right(), in.top()}};
    painter->drawPolyline(tick, 3);
  } else if (option->state & State_NoChange) {
    painter->fillRect(box.adjusted(3, 3, -3, -3), ink);
  }
  painter->restore();
}
