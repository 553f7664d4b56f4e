// A frame drawn around the control that has the keyboard focus, for the
// controls whose own focus look is lost on the skin's dark surface (the
// check box, the selectors).
#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <vector>

class CFocusRing : public QWidget {
  Q_OBJECT
 public:
  // A ring in colour on parent, following the focus among the watched controls.
  CFocusRing(QWidget* parent, QColor colour);
  void Watch(QWidget* control) { m_watched.push_back(control); }
  // The control the ring is around, or nullptr while it is hidden.
  QWidget* Around() const { return isVisible() ? m_around.data() : nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnFocusChanged(QWidget* now);
  QColor m_colour;
  std::vector<QPointer<QWidget>> m_watched;
  QPointer<QWidget> m_around;
};
