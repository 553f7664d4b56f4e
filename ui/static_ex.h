// A text label drawn by the skin on the dialog surface: its own colours and
// font, transparent unless m_bOpaque.
#pragma once
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>

#include "colorref.h"

class CStaticEx : public QWidget {
 public:
  explicit CStaticEx(QWidget* parent = nullptr);

  void SetText(const QString& text);
  const QString& Text() const { return m_strText; }
  // The font the label draws with, once given or made on first paint.
  const std::optional<QFont>& Font() const { return m_font; }

  COLORREF m_crText = MakeColorRef(0, 255, 0);
  COLORREF m_crBack = MakeColorRef(0, 0, 0);
  std::optional<QFont> m_font;
  bool m_bOpaque = false;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_strText;
};
