// The destination folder chooser; tests replace it with a hook.
#pragma once
#include <QString>
#include <functional>

class QWidget;

// The chosen folder, or an empty string when the operator cancels.
QString BrowseForFolder(const QString& title, QWidget* owner, const QString& start);

// While set, BrowseForFolder returns the hook's answer instead of asking.
using FolderBrowserHook = std::function<QString(const QString& title)>;
void SetFolderBrowserHook(FolderBrowserHook hook);
