// The application object: single-instance start-up, the language file, the
// main dialog run modally, and the clean-up at exit.
#pragma once
#include <memory>

#include <QTranslator>

#include "dialog/single_instance.h"

class CRecliftDlg;

class CRecliftApp {
 public:
  CRecliftApp();
  ~CRecliftApp();

  // Runs the whole program; false always, as the program then ends.
  bool InitInstance();
  // Releases the single-instance marker; the exit code.
  int ExitInstance();

  // The running instance's dialog, while it runs.
  CRecliftDlg* MainDialog() const { return m_pMainWnd; }

 private:
  void RaiseMainWindow();

  // Single-instance marker; not owned() when this instance does not hold it.
  SingleInstanceMarker m_atom;
  CRecliftDlg* m_pMainWnd = nullptr;
  // The toolkit's own texts in the language file's language, when it has one.
  std::unique_ptr<QTranslator> m_qtTranslator;
};
