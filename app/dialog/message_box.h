// The dialog's message boxes: caption "Message", text, icon and buttons all
// pass through Translate. Tests replace the box with a hook.
#pragma once
#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

enum class MessageIcon { Information, Error, Question, Warning };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct MessageRequest {
  QString caption;  // translated
  QString text;     // translated
  MessageIcon icon;
  MessageButtons buttons;
  QString detail;  // the cause or the particulars, below the text; may be empty
};

// Shows the translated text key in a box owned by owner, with detail (as it
// stands) below it; returns the answer.
MessageAnswer ShowMessage(QWidget* owner, const char* key, MessageIcon icon,
                          MessageButtons buttons = MessageButtons::Ok, const QString& detail = QString());

// Shows a box with the given caption and text as they stand (the skin's
// messages come translated already); the same hook sees it.
MessageAnswer ShowMessageText(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon,
                              MessageButtons buttons = MessageButtons::Ok, const QString& detail = QString());

// The box ShowMessage or ShowMessageText shows at the moment, or nullptr
// (none open, or a hook answers): a host may change its text meanwhile.
QMessageBox* OpenMessageBox();

// While a hook is set, ShowMessage hands it the request instead of showing a
// box. An empty hook restores the real boxes.
using MessageHook = std::function<MessageAnswer(const MessageRequest&)>;
void SetMessageHook(MessageHook hook);
