/*
 * Shows the case fields in a modal form and hands them back as a new report_case. The constructor
 * fills the editors from the given fields, Fields reads them out again, and the main dialog's
 * handler joins the two around exec.
 */
#include "dialog/case_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "dialog/reclift_dlg.h"
#include "dialog/translate_qt.h"

CCaseDlg::CCaseDlg(QWidget* parent, const report_case& fields) : QDialog(parent) {
  setWindowTitle(Translate("Case details"));
  m_editCase = new QLineEdit(QString::fromStdString(fields.case_name), this);
  m_editExaminer = new QLineEdit(QString::fromStdString(fields.examiner), this);
  m_editNotes = new QPlainTextEdit(QString::fromStdString(fields.notes), this);
  // Tab moves on to the next control instead of entering a tab in the notes.
  m_editNotes->setTabChangesFocus(true);
  auto* form = new QFormLayout;
  form->addRow(Translate("Case:"), m_editCase);
  form->addRow(Translate("Examiner:"), m_editExaminer);
  form->addRow(Translate("Notes:"), m_editNotes);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  // The form layout has no parent until this call, which passes its ownership to the outer layout.
  layout->addLayout(form);
  layout->addWidget(buttons);
}

report_case CCaseDlg::Fields() const {
  return {m_editCase->text().toStdString(), m_editExaminer->text().toStdString(),
          m_editNotes->toPlainText().toStdString()};
}

void CRecliftDlg::OnCaseDetails() {
  CCaseDlg details(this, m_case);
  // Cancel leaves m_case as it was, since the edits live only in the dialog's widgets.
  if (details.exec() == QDialog::Accepted) m_case = details.Fields();
}
