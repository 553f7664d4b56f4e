#include "static_ex.h"

#include <QPainter>

#include "skin_font.h"

CStaticEx::CStaticEx(QWidget* parent) : QWidget(parent) {
  // Nothing is erased behind the text: the dialog's background shows through.
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CStaticEx::SetText(const QString& text) {
  m_strText = text;
  update();
}

void CStaticEx::paintEvent(QPaintEvent*) {
  const QRect rc = rect();
  if (!m_font) {
    // The parent's face at the label's full height, kept for later paints.
    m_font = FontWithCellHeight(parentWidget() ? parentWidget()->font() : QWidget::font(), rc.height());
  }
  QPainter dc(this);
  dc.setClipRect(rc);
  dc.setFont(*m_font);
  const QFontMetrics metrics(*m_font);
  // Trailing blanks overwrite a longer old text on an opaque background.
  const QString shown = m_strText + QString(26, QLatin1Char(' '));
  if (m_bOpaque)
    dc.fillRect(QRect(0, 0, metrics.horizontalAdvance(shown), metrics.height()), ColorFromRef(m_crBack));
  dc.setPen(ColorFromRef(m_crText));
  dc.drawText(QPoint(0, metrics.ascent()), shown);
}
