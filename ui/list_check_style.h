// The result list's check boxes, drawn in the list's text colour so they
// show on the skin's dark background (the platform style draws them in
// shades of the background).
#pragma once
#include <QProxyStyle>

class CListCheckStyle : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
