// The case details the examiner's report carries (case, examiner, notes),
// asked for from the main dialog's "Case..." button.
#pragma once
#include <QDialog>

#include "core/report_model.h"

class QLineEdit;
class QPlainTextEdit;

class CCaseDlg : public QDialog {
  Q_OBJECT
 public:
  CCaseDlg(QWidget* parent, const report_case& fields);
  // The fields as entered.
  report_case Fields() const;

  QLineEdit* m_editCase = nullptr;
  QLineEdit* m_editExaminer = nullptr;
  QPlainTextEdit* m_editNotes = nullptr;
};
