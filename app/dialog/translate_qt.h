// Translate for Qt texts, and the translation of a window and its children.
#pragma once
#include <QString>

#include "base/translate.h"

class QWidget;

QString Translate(const QString& key);
QString Translate(const char* key);

// The window's own title (when not empty) and the text of each direct child
// that has a writable text, except editable line edits, become their
// translations.
void TranslateWindowTexts(QWidget* window);
