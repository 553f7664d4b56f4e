/*
 * Passes a message to the installed handler or, without one, shows a modal warning box.
 */
#include "skin_message.h"

#include <QMessageBox>

namespace {
SkinMessageHandler& handler() {
  // Built on first use, so calls during static initialisation find it ready too.
  static SkinMessageHandler h;
  return h;
}
}  // namespace

void SetSkinMessageHandler(SkinMessageHandler h) { handler() = std::move(h); }

void ShowSkinMessage(const QString& caption, const QString& text) {
  if (handler()) {
    handler()(caption, text);
    return;
  }
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
  box.exec();
}
