// The result list's column header, painted from three skin images 16 pixels
// high: the left edge of a column (start), the fill strip (span) and the
// right edge of each column (end).
#pragma once
#include <QHeaderView>
#include <QImage>

class CSkinHeaderCtrl : public QHeaderView {
  Q_OBJECT
 public:
  explicit CSkinHeaderCtrl(QWidget* parent = nullptr);

  // The images are lent; they must outlive the header. Any may be null.
  void SetBitmaps(const QImage* start, const QImage* span, const QImage* end);
  // The whole header as a paint shows it.
  QImage Compose() const;
  // The headings' font, and the pixels a column needs beyond a heading's
  // width: 2 on each side inside the column's edge pieces, and their 2.
  static QFont HeadingFont();
  static constexpr int HEADING_PADDING = 8;

  const QImage* m_hBmpStart = nullptr;
  const QImage* m_hBmpSpan = nullptr;
  const QImage* m_hBmpEnd = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override;

 private:
  void ComposeInto(QPainter& dc, const QRect& rc) const;
};
