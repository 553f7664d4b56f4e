// The destination folder chooser; tests replace it with a hook.
#pragma once
#include <QString>
#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

// The chosen folder, or an empty string when the operator cancels. The
// browser opens at start, or the nearest folder above it that exists, when
// that is on a real file system, else at the home folder; it does not take
// a folder that cannot be written ("Not a writable folder." and the reason).
QString BrowseForFolder(const QString& title, QWidget* owner, const QString& start);

// The browser BrowseForFolder shows: folders only, icons and type names from
// what an entry is rather than from its contents (reading a file of /proc
// or a device can block for ever), and no remembered pseudo file systems.
std::unique_ptr<QFileDialog> MakeFolderDialog(const QString& title, QWidget* owner, const QString& start);

// /proc, /sys, /dev and their kind: file systems that hold no folder to
// copy into and whose files must not be read to be shown.
bool IsPseudoFileSystem(const QString& path);

// While set, BrowseForFolder returns the hook's answer instead of asking.
using FolderBrowserHook = std::function<QString(const QString& title)>;
void SetFolderBrowserHook(FolderBrowserHook hook);
