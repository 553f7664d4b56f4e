// The case details the examiner's report carries (case, examiner, notes)
// and whether each recording is also written as an MP4, asked for from the
// main dialog's "Case..." button.
#pragma once
#include <QDialog>

#include "core/report_model.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

class CCaseDlg : public QDialog {
  Q_OBJECT
 public:
  CCaseDlg(QWidget* parent, const report_case& fields, bool playable);
  // The fields as entered.
  report_case Fields() const;
  // "MP4 copies" is ticked.
  bool Playable() const;

  QLineEdit* m_editCase = nullptr;
  QLineEdit* m_editExaminer = nullptr;
  QPlainTextEdit* m_editNotes = nullptr;
  QCheckBox* m_chkPlayable = nullptr;
};
