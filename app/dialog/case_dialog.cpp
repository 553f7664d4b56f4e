/*
 * Builds a modal form from the values the main dialog holds and hands the edited ones back. The
 * form changes nothing in its parent: OnCaseDetails reads Fields(), Playable() and MapPath() after
 * exec() and stores them only when the dialog was accepted. The case fields and the MP4 choice are
 * kept for the main dialog as a whole, while maps are kept per drive path in m_driveMaps. A map is
 * stored only once apply_drive_map has taken it.
 */
#include "dialog/case_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/drive_map.h"
#include "core/exporter.h"
#include "core/messages.h"
#include "dialog/message_box.h"
#include "dialog/reclift_dlg.h"
#include "dialog/translate_qt.h"

namespace {
// A translation key: it holds no "=".
const char PLAYABLE_TIP[] =
    "Also write each recording whose stream FFmpeg recognises as an MP4 file beside it (remuxed, not "
    "re-encoded)";
const char MAP_TIP[] =
    "A map of an earlier image run (ddrescue's format) for the selected disk's drive: its bad sectors are "
    "never read; when the drive is the image that run made, what the run never saved reads as unreadable and "
    "its recordings are copied as partial copies";
}  // namespace

CCaseDlg::CCaseDlg(QWidget* parent, const report_case& fields, bool playable, const QString& drive,
                   const QString& map)
    : QDialog(parent) {
  setWindowTitle(Translate("Case details"));
  m_editCase = new QLineEdit(QString::fromStdString(fields.case_name), this);
  m_editExaminer = new QLineEdit(QString::fromStdString(fields.examiner), this);
  m_editNotes = new QPlainTextEdit(QString::fromStdString(fields.notes), this);
  // Without this the Tab key would insert a tab into the notes instead of moving to the next
  // field.
  m_editNotes->setTabChangesFocus(true);
  auto* form = new QFormLayout;
  form->addRow(Translate("Case:"), m_editCase);
  form->addRow(Translate("Examiner:"), m_editExaminer);
  form->addRow(Translate("Notes:"), m_editNotes);
  m_chkPlayable = new QCheckBox(Translate("MP4 copies"), this);
  // A build without FFmpeg cannot make them, and says why.
  const std::string no_mp4 = mp4_exporter().unavailable();
  // When the exporter is unavailable the box is unticked and disabled, so Playable() gives false
  // whatever was passed in, and the tooltip shows the reason.
  m_chkPlayable->setChecked(playable && no_mp4.empty());
  m_chkPlayable->setEnabled(no_mp4.empty());
  m_chkPlayable->setToolTip(no_mp4.empty() ? Translate(PLAYABLE_TIP)
                                           : QString::fromLocal8Bit(no_mp4.c_str()));
  form->addRow(QString(), m_chkPlayable);
  m_editMap = new QLineEdit(map, this);
  m_btnMap = new QPushButton(Translate("Map..."), this);
  // Push buttons in a QDialog are auto-default, so Enter in a line edit could otherwise open the
  // file picker instead of accepting the form.
  m_btnMap->setAutoDefault(false);
  for (QWidget* w : {static_cast<QWidget*>(m_editMap), static_cast<QWidget*>(m_btnMap)}) {
    w->setToolTip(Translate(MAP_TIP));
    w->setEnabled(!drive.isEmpty());
  }
  // drive is captured by value because the constructor's reference parameter may be gone when the
  // button is clicked.
  connect(m_btnMap, &QPushButton::clicked, this, [this, drive] {
    const QString chosen = QFileDialog::getOpenFileName(this, Translate("Map..."), drive + ".map");
    // A cancelled picker returns an empty string, which must not wipe a path entered earlier.
    if (!chosen.isEmpty()) m_editMap->setText(chosen);
  });
  auto* map_row = new QHBoxLayout;
  map_row->addWidget(m_editMap);
  map_row->addWidget(m_btnMap);
  form->addRow(Translate("Map:"), map_row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

report_case CCaseDlg::Fields() const {
  return {m_editCase->text().toStdString(), m_editExaminer->text().toStdString(),
          m_editNotes->toPlainText().toStdString()};
}

bool CCaseDlg::Playable() const { return m_chkPlayable->isChecked(); }

// Trimmed, so a field holding only blanks counts as no map.
QString CCaseDlg::MapPath() const { return m_editMap->text().trimmed(); }

void CRecliftDlg::OnCaseDetails() {
  const int disk = m_cmbDisk->currentIndex();
  std::string drive;
  // With nothing selected currentIndex() is -1 and drive stays empty, which disables the map
  // fields.
  if (disk >= 0 && disk < static_cast<int>(m_drives.disks.size())) drive = m_drives.disks[disk].facts.path;
  // find() rather than operator[], which would add an empty map entry for a drive that was only
  // looked at.
  const auto chosen = m_driveMaps.find(drive);
  CCaseDlg details(this, m_case, m_bPlayable, QString::fromStdString(drive),
                   chosen == m_driveMaps.end() ? QString() : QString::fromStdString(chosen->second));
  if (details.exec() != QDialog::Accepted) return;
  m_case = details.Fields();
  m_bPlayable = details.Playable();
  // The case fields and the MP4 choice are already stored here; only the map needs a drive.
  if (drive.empty()) return;
  const std::string map = details.MapPath().toStdString();
  // Clearing the field is how the operator drops a drive's map.
  if (map.empty()) {
    m_driveMaps.erase(drive);
    return;
  }
  // Read now, so that a map that cannot be used is said at once; the next
  // refresh reads it again (a resumed run may have saved more).
  std::string error;
  // On failure the entry m_driveMaps already had for this drive stays, while the other changes
  // from the form are kept.
  if (!apply_drive_map(drive, map, &error)) {
    ShowMessage(this, MSG_MAP_ERROR, MessageIcon::Warning, MessageButtons::Ok, QString::fromStdString(error));
    return;
  }
  m_driveMaps[drive] = map;
}
