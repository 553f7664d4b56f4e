#include "dialog/message_box.h"

#include <QMessageBox>
#include <algorithm>

#include "dialog/translate_qt.h"

namespace {
MessageHook& message_hook() {
  static MessageHook hook;
  return hook;
}

QMessageBox* g_openBox = nullptr;  // dialog thread only

// There is no default case, so a compiler can warn when a new MessageIcon value is not handled.
QMessageBox::Icon box_icon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: break;
  }
  return QMessageBox::Information;
}
}  // namespace

QMessageBox* OpenMessageBox() { return g_openBox; }

void SetMessageHook(MessageHook hook) { message_hook() = std::move(hook); }

MessageAnswer ShowMessage(QWidget* owner, const char* key, MessageIcon icon, MessageButtons buttons,
                          const QString& detail) {
  return ShowMessageText(owner, Translate("Message"), Translate(key), icon, buttons, detail);
}

MessageAnswer ShowMessageText(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon,
                              MessageButtons buttons, const QString& detail) {
  const MessageRequest request{caption, text, icon, buttons, detail};
  if (message_hook()) return message_hook()(request);
  const bool yes_no = buttons == MessageButtons::YesNo;
  QMessageBox box(box_icon(icon), request.caption, request.text,
                  yes_no ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, owner);
  if (!detail.isEmpty()) box.setInformativeText(detail);
  // A dialog's frame: a title and a close button, no minimise or maximise.
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The text beside the icon at least as wide as the caption, so the title
  // is not cut; the icon keeps its own width. Texts wrap, whole.
  box.setStyleSheet(
      QStringLiteral("QLabel#qt_msgbox_label, QLabel#qt_msgbox_informativelabel{min-width: %1px;}")
          .arg(std::max(box.fontMetrics().horizontalAdvance(caption) + 80, 280)));
  QMessageBox* const outer = g_openBox;
  g_openBox = &box;
  const int answer = box.exec();
  g_openBox = outer;
  if (!yes_no) return MessageAnswer::Ok;
  return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}
