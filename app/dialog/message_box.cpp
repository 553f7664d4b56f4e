/*
 * Shows the dialog's message boxes, or hands each request to a hook in their place. ShowMessage
 * only translates the caption and the key; ShowMessageText is where the hook is consulted and the
 * real box is built, so both entry points behave alike.
 */
#include "dialog/message_box.h"

#include <QMessageBox>

#include "dialog/translate_qt.h"

namespace {
MessageHook& message_hook() {
  static MessageHook hook;
  return hook;
}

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

void SetMessageHook(MessageHook hook) { message_hook() = std::move(hook); }

MessageAnswer ShowMessage(QWidget* owner, const char* key, MessageIcon icon, MessageButtons buttons,
                          const QString& detail) {
  return ShowMessageText(owner, Translate("Message"), Translate(key), icon, buttons, detail);
}

MessageAnswer ShowMessageText(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon,
                              MessageButtons buttons, const QString& detail) {
  const MessageRequest request{caption, text, icon, buttons, detail};
  // The hook's answer is returned as it stands, without a check that it fits the buttons.
  if (message_hook()) return message_hook()(request);
  const bool yes_no = buttons == MessageButtons::YesNo;
  QMessageBox box(box_icon(icon), request.caption, request.text,
                  yes_no ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, owner);
  if (!detail.isEmpty()) box.setInformativeText(detail);
  // A box at least as wide as its caption, so the title is not cut.
  box.setStyleSheet(
      QStringLiteral("QLabel{min-width: %1px;}").arg(box.fontMetrics().horizontalAdvance(caption) + 80));
  const int answer = box.exec();
  if (!yes_no) return MessageAnswer::Ok;
  // Anything other than Yes, such as closing the box, counts as No.
  return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}
