// The image button of the skinned caption (minimise, close): four looks
// stretched over the button, the pressed look following the pointer while
// the button is held.
#pragma once
#include <QImage>
#include <QPushButton>
#include <mutex>

class CxSkinButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CxSkinButton(QWidget* parent = nullptr);

  // Copies of the four looks; a null disabled look takes a copy of normal.
  void SetSkinBitmaps(const QImage* normal, const QImage* pressed, const QImage* hover,
                      const QImage* disabled);

  // The image a paint shows in the current state, or nullptr for the plain
  // button-face fill.
  const QImage* ChosenImage() const;

  bool m_bHover = false;
  bool m_bButtonDown = false;
  QImage m_bmpNormal, m_bmpPressed, m_bmpDisabled, m_bmpHover;
  int m_nDrawMode = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::mutex m_mutex;
};
