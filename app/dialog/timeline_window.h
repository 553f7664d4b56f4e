// The time line's own window, beside the main dialog: the view of the
// current search's results, following the result model (rows as the walk
// brings them, ticks both ways) and naming each bar in its tooltip.
#pragma once
#include <QTimer>
#include <QWidget>
#include <functional>

#include "core/clock_offset.h"
#include "dialog/timeline_view.h"

class CResultModel;

class CTimelineWindow : public QWidget, public timeline_ticks {
  Q_OBJECT
 public:
  // prepare_preview(row) makes the row's first-frame preview when it can.
  CTimelineWindow(CResultModel* model, std::function<void(size_t)> prepare_preview, QWidget* parent);

  void SetOffset(const clock_offset& offset);
  // Places the window beside `beside` (right of it where the screen has room).
  void ShowBeside(const QWidget* beside);
  CTimelineView* View() { return m_view; }
  // The model's rows as bars again; done on its own after rows change.
  void Rebuild();

  bool IsTicked(uint32_t entry) const override;
  void SetTicked(const std::vector<uint32_t>& entries, bool ticked) override;
  QString ToolTipOf(uint32_t entry) const override;

 private:
  CResultModel* m_model;
  std::function<void(size_t)> m_preparePreview;
  CTimelineView* m_view;
  QTimer m_rebuild;  // rows arrive in pages: one rebuild after a burst
  clock_offset m_offset;
};
