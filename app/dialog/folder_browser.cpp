#include "dialog/folder_browser.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStorageInfo>
#include <QUrl>

#include "core/messages.h"
#include "core/write_probe.h"
#include "dialog/message_box.h"

namespace {
FolderBrowserHook& browser_hook() {
  static FolderBrowserHook hook;
  return hook;
}

// Icons and type names by kind only: the toolkit's own provider asks the
// MIME database, which reads a file's first bytes to name its type.
class kind_icon_provider : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }
  // Both overloads taking a QFileInfo decide by isDir() alone, so no file is opened to choose an
  // icon or a type name.
  QIcon icon(const QFileInfo& info) const override {
    return QAbstractFileIconProvider::icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    return QGuiApplication::translate("QAbstractFileIconProvider", info.isDir() ? "Folder" : "File");
  }
};

// The destination itself, or the nearest folder above it that exists (a
// download makes the rest).
QString start_folder(const QString& start) {
  if (start.isEmpty()) return QDir::homePath();
  QFileInfo info(QDir::cleanPath(QFileInfo(start).absoluteFilePath()));
  while (!info.isDir() && !info.isRoot()) info = QFileInfo(info.absolutePath());
  if (info.isDir() && !IsPseudoFileSystem(info.absoluteFilePath())) return info.absoluteFilePath();
  return QDir::homePath();
}

// A chooser that takes only a folder a download can write into.
class writable_folder_dialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  void accept() override {
    const QString folder = selectedFiles().value(0);
    std::string reason;
    if (!folder.isEmpty() && !can_write_into(QFile::encodeName(folder).toStdString(), &reason)) {
      ShowMessage(this, MSG_NOT_WRITABLE_FOLDER, MessageIcon::Warning, MessageButtons::Ok,
                  QString::fromLocal8Bit(reason.c_str()));
      return;
    }
    QFileDialog::accept();
  }
};

QStringList without_pseudo_file_systems(const QStringList& paths) {
  QStringList kept;
  for (const QString& path : paths)
    if (!IsPseudoFileSystem(path)) kept << path;
  return kept;
}
}  // namespace

bool IsPseudoFileSystem(const QString& path) {
  static const QByteArray kinds[] = {"proc",       "sysfs",       "devtmpfs", "devpts", "debugfs", "tracefs",
                                     "securityfs", "cgroup",      "cgroup2",  "pstore", "bpf",     "configfs",
                                     "efivarfs",   "binfmt_misc", "mqueue",   "fusectl"};
  const QString local = path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path;
  const QStorageInfo storage(local);
  // A path whose storage cannot be determined counts as ordinary, so it stays in the history.
  if (!storage.isValid()) return false;
  const QByteArray type = storage.fileSystemType();
  for (const QByteArray& kind : kinds)
    if (type == kind) return true;
  return false;
}

void SetFolderBrowserHook(FolderBrowserHook hook) { browser_hook() = std::move(hook); }

std::unique_ptr<QFileDialog> MakeFolderDialog(const QString& title, QWidget* owner, const QString& start) {
  auto dialog = std::make_unique<writable_folder_dialog>(owner, title, start_folder(start));
  dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog |
                     QFileDialog::DontUseCustomDirectoryIcons);
  dialog->setFileMode(QFileDialog::Directory);
  static kind_icon_provider icons;
  dialog->setIconProvider(&icons);
  dialog->setHistory(without_pseudo_file_systems(dialog->history()));
  return dialog;
}

QString BrowseForFolder(const QString& title, QWidget* owner, const QString& start) {
  if (browser_hook()) return browser_hook()(title);
  const std::unique_ptr<QFileDialog> dialog = MakeFolderDialog(title, owner, start);
  const bool chosen = dialog->exec() == QDialog::Accepted;
  // Read before the directory may be changed below, as that can drop the selection. A cancelled
  // dialog gives an empty string.
  const QString folder = chosen ? dialog->selectedFiles().value(0) : QString();
  // The toolkit remembers the last folder and the history for its next
  // dialog: never a pseudo file system, which that dialog would read again.
  dialog->setHistory(without_pseudo_file_systems(dialog->history()));
  // The type is that of the mount holding the path, so a folder deep inside /proc is caught too.
  if (IsPseudoFileSystem(dialog->directory().absolutePath())) dialog->setDirectory(start_folder(start));
  return folder;
}
