/*
 * Runs the program as a single instance around one modal dialog. InitInstance claims the marker
 * first, then loads the skin settings and the language file, which the dialog's constructor
 * already uses.
 */
#include "dialog/reclift_app.h"

#include <cstdio>

#include "base/program_folder.h"
#include "base/translate.h"
#include "dialog/reclift_dlg.h"
#include "dialog/translate_qt.h"
#include "ui/skin_settings.h"

CRecliftApp::CRecliftApp() {
  // The marker is a member, so this connection ends with it and the captured this stays valid.
  QObject::connect(&m_atom, &SingleInstanceMarker::raiseRequested, [this] { RaiseMainWindow(); });
}

CRecliftApp::~CRecliftApp() = default;

bool CRecliftApp::InitInstance() {
  // Another instance runs: it has been asked to come to the front.
  if (m_atom.claim() == SingleInstanceMarker::Claim::OtherInstanceRaised) {
    std::fprintf(stderr,
                 "reclift: already running for this user and display; its window was "
                 "brought to the front\n");
    return false;
  }
  LoadSkinSettings(GetSkinSettings());
  SetLanguageFile(GetDataFolder() + "language.ini");
  m_qtTranslator = LoadToolkitTranslations(LanguageFile());
  CRecliftDlg dialog;
  // Set only while the dialog exists; RaiseMainWindow ignores requests outside that time.
  m_pMainWnd = &dialog;
  dialog.exec();
  m_pMainWnd = nullptr;
  return false;
}

int CRecliftApp::ExitInstance() {
  FreeSkinSettings();
  m_atom.release();
  return 0;
}

void CRecliftApp::RaiseMainWindow() {
  if (!m_pMainWnd) return;
  if (m_pMainWnd->isMinimized()) m_pMainWnd->showNormal();
  m_pMainWnd->raise();
  m_pMainWnd->activateWindow();
}
