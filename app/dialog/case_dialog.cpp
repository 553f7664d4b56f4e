#include "dialog/case_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/exporter.h"
#include "dialog/reclift_dlg.h"
#include "dialog/translate_qt.h"

namespace {
// A translation key: it holds no "=".
const char PLAYABLE_TIP[] =
    "Also write each recording whose stream FFmpeg recognises as an MP4 file beside it (remuxed, not "
    "re-encoded)";
}  // namespace

CCaseDlg::CCaseDlg(QWidget* parent, const report_case& fields, bool playable) : QDialog(parent) {
  setWindowTitle(Translate("Case details"));
  m_editCase = new QLineEdit(QString::fromStdString(fields.case_name), this);
  m_editExaminer = new QLineEdit(QString::fromStdString(fields.examiner), this);
  m_editNotes = new QPlainTextEdit(QString::fromStdString(fields.notes), this);
  m_editNotes->setTabChangesFocus(true);
  auto* form = new QFormLayout;
  form->addRow(Translate("Case:"), m_editCase);
  form->addRow(Translate("Examiner:"), m_editExaminer);
  form->addRow(Translate("Notes:"), m_editNotes);
  m_chkPlayable = new QCheckBox(Translate("MP4 copies"), this);
  // A build without FFmpeg cannot make them, and says why.
  const std::string no_mp4 = mp4_exporter().unavailable();
  m_chkPlayable->setChecked(playable && no_mp4.empty());
  m_chkPlayable->setEnabled(no_mp4.empty());
  m_chkPlayable->setToolTip(no_mp4.empty() ? Translate(PLAYABLE_TIP)
                                           : QString::fromLocal8Bit(no_mp4.c_str()));
  form->addRow(QString(), m_chkPlayable);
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

void CRecliftDlg::OnCaseDetails() {
  CCaseDlg details(this, m_case, m_bPlayable);
  if (details.exec() != QDialog::Accepted) return;
  m_case = details.Fields();
  m_bPlayable = details.Playable();
}
