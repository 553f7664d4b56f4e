// The result list's preview tooltips: the first frame of a recording, made
// when the pointer first rests on its row and kept for the search's entries.
// The work is bounded (the start of the recording only), so the list stays
// responsive on the UI thread.
#include "core/recording_preview.h"
#include "dialog/reclift_dlg.h"

void CRecliftDlg::PreparePreviewTip(const QModelIndex& at) {
  // While a download runs the list is disabled and the core is the worker's.
  if (!at.isValid() || m_bDownloading) return;
  const int row = ResultRow(at.row());
  if (row >= 0) PreparePreviewRow(static_cast<size_t>(row));
}

void CRecliftDlg::PreparePreviewRow(size_t n) {
  if (m_bDownloading || n >= m_results->Size()) return;
  const held_entry& held = m_results->Entry(n);
  if (held.entry.recovered || m_results->HasPreview(n)) return;
  std::string png;
  QString tip("");
  if (recording_preview_png(held.entry, m_pDownloadIo ? *m_pDownloadIo : core_adapter_io(), &png))
    tip = "<img src=\"data:image/png;base64," +
          QString::fromLatin1(QByteArray(png.data(), static_cast<qsizetype>(png.size())).toBase64()) + "\">";
  m_results->SetPreview(n, tip);
}
