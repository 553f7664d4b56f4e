// The main dialog's time line: one window beside it, made on first use, that
// shows the current results and shares their ticks.
#include <QLineEdit>

#include "core/clock_offset.h"
#include "dialog/reclift_dlg.h"
#include "dialog/result_model.h"
#include "dialog/timeline_window.h"
#include "ui/skin_settings.h"
#include "ui/timeline_colors.h"

void CRecliftDlg::OnTimeline() {
  if (!m_timeline) {
    m_timeline = new CTimelineWindow(
        m_results, [this](size_t row) { PreparePreviewRow(row); }, this);
    m_timeline->View()->SetColors(read_timeline_colors(SkinPath(m_strSkinDir.toStdString(), "skin.ini")));
  }
  // The offset as typed; one that does not parse shows no real time.
  clock_offset offset;
  std::string error;
  const std::string text = m_editOffset->text().trimmed().toStdString();
  if (text.empty() || !parse_clock_offset(text, &offset, &error)) offset = clock_offset{};
  m_timeline->SetOffset(offset);
  m_timeline->View()->setEnabled(m_bDownloading == 0);
  m_timeline->ShowBeside(this);
}
