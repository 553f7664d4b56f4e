#include "dialog/folder_browser.h"

#include <QFileDialog>

namespace {
FolderBrowserHook& browser_hook() {
  static FolderBrowserHook hook;
  return hook;
}
}  // namespace

void SetFolderBrowserHook(FolderBrowserHook hook) { browser_hook() = std::move(hook); }

QString BrowseForFolder(const QString& title, QWidget* owner, const QString& start) {
  if (browser_hook()) return browser_hook()(title);
  return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
}
