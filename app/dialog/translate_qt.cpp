#include "dialog/translate_qt.h"

#include <QLineEdit>
#include <QMetaProperty>
#include <QWidget>

QString Translate(const QString& key) {
  return QString::fromStdString(Translate(key.toStdString()));
}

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
    const int index = meta->indexOfProperty("text");
    if (index < 0) continue;
    const QMetaProperty text = meta->property(index);
    if (!text.isWritable() || text.userType() != QMetaType::QString) continue;
    text.write(widget, Translate(text.read(widget).toString()));
  }
}
