// Translate for Qt texts, and the translation of a window and its children.
#pragma once
#include <QString>
#include <memory>

#include "base/translate.h"

class QTranslator;
class QWidget;

QString Translate(const QString& key);
QString Translate(const char* key);

// The window's own title (when not empty) and the text of each direct child
// that has a writable text, except editable line edits, become their
// translations.
void TranslateWindowTexts(QWidget* window);

// The toolkit's own texts (Yes, No, OK, the folder chooser) in the language
// the language file names (section "locale", key "name", e.g. zh_CN), from
// the toolkit's installed translations. Installed in the application while
// the returned object lives; nullptr when the file names no language or no
// translation of it is installed.
std::unique_ptr<QTranslator> LoadToolkitTranslations(const std::string& language_file);
