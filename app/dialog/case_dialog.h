// The case details the examiner's report carries (case, examiner, notes),
// whether each recording is also written as an MP4, and the map of an
// earlier image run for the selected disk's drive, asked for from the main
// dialog's "Case..." button (the main window has no room left).
#pragma once
#include <QDialog>

#include "core/report_model.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CCaseDlg : public QDialog {
  Q_OBJECT
 public:
  // drive: the selected disk's drive ("" when none: no map can be chosen);
  // map: the map chosen for it so far.
  CCaseDlg(QWidget* parent, const report_case& fields, bool playable, const QString& drive = QString(),
           const QString& map = QString());
  // The fields as entered.
  report_case Fields() const;
  // "MP4 copies" is ticked.
  bool Playable() const;
  // The map file as entered; "" for none.
  QString MapPath() const;

  QLineEdit* m_editCase = nullptr;
  QLineEdit* m_editExaminer = nullptr;
  QPlainTextEdit* m_editNotes = nullptr;
  QCheckBox* m_chkPlayable = nullptr;
  QLineEdit* m_editMap = nullptr;
  QPushButton* m_btnMap = nullptr;  // "Map...": picks the file
};
