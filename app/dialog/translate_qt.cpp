/*
 * Swaps the texts of a window for their translations and loads Qt's own texts in the matching
 * language. Both Translate overloads end in the std::string lookup, converting through UTF-8.
 */
#include "dialog/translate_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMetaProperty>
#include <QTranslator>
#include <QWidget>

#include "base/ini.h"

QString Translate(const QString& key) { return QString::fromStdString(Translate(key.toStdString())); }

QString Translate(const char* key) { return Translate(QString::fromUtf8(key)); }

void TranslateWindowTexts(QWidget* window) {
  if (!window->windowTitle().isEmpty()) window->setWindowTitle(Translate(window->windowTitle()));
  for (QObject* child : window->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isWindow()) continue;
    // Editable fields hold the operator's text; the read-only destination
    // field is a display and is looked up like a label.
    if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && !edit->isReadOnly()) continue;
    const QMetaObject* meta = widget->metaObject();
    // Looking the property up by name covers labels, buttons and line edits alike; a combo box has
    // no "text" and is skipped.
    const int index = meta->indexOfProperty("text");
    if (index < 0) continue;
    const QMetaProperty text = meta->property(index);
    // A progress bar's text, for example, can be read but not set.
    if (!text.isWritable() || text.userType() != QMetaType::QString) continue;
    // The current text is the key, so a second run would look up words already translated.
    text.write(widget, Translate(text.read(widget).toString()));
  }
}

std::unique_ptr<QTranslator> LoadToolkitTranslations(const std::string& language_file) {
  const auto text = ini_load_file(language_file);
  if (!text) return nullptr;
  const auto name = ini_find_value(*text, "locale", "name");
  if (!name || name->empty()) return nullptr;
  auto translator = std::make_unique<QTranslator>();
  // For zh_CN this tries qtbase_zh_CN first, then less specific names such as qtbase_zh.
  if (!translator->load(QLocale(QString::fromStdString(*name)), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return nullptr;
  // The application does not take ownership; destroying the translator uninstalls it.
  QCoreApplication::installTranslator(translator.get());
  return translator;
}
