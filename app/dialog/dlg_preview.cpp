// The result list's preview tooltips: the first frame of a recording, made
// when the pointer first rests on its row and kept for the search's entries.
// The work is bounded (the start of the recording only), so the list stays
// responsive on the UI thread.
#include <QTreeWidgetItem>

#include "core/recording_preview.h"
#include "dialog/reclift_dlg.h"

void CRecliftDlg::PreparePreviewTip(QTreeWidgetItem* row) {
  // While a download runs the list is disabled and the core is the worker's.
  if (!row || m_bDownloading) return;
  const auto* held = reinterpret_cast<const held_entry*>(row->data(0, Qt::UserRole).value<quintptr>());
  if (!held || held->entry.recovered) return;
  auto found = m_previewTips.find(held);
  if (found == m_previewTips.end()) {
    std::string png;
    QString tip;
    if (recording_preview_png(held->entry, m_pDownloadIo ? *m_pDownloadIo : core_adapter_io(), &png))
      tip = "<img src=\"data:image/png;base64," +
            QString::fromLatin1(QByteArray(png.data(), static_cast<qsizetype>(png.size())).toBase64()) +
            "\">";
    found = m_previewTips.emplace(held, tip).first;
  }
  if (found->second.isEmpty()) return;
  for (int c = 0; c < row->columnCount(); ++c) row->setToolTip(c, found->second);
}
