/*
 * Lets tests drive the dialog without a person at the screen: message boxes are answered by a
 * hook, controls are found by id and clicked, and waiting runs the event loop.
 */
#include "dialog_fixture.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

message_log::message_log() {
  SetMessageHook([this](const MessageRequest& request) {
    shown_.push_back(request);
    if (!answers_.empty()) {
      // Copied before pop_front, which destroys the element that front() refers to.
      const MessageAnswer answer = answers_.front();
      answers_.pop_front();
      return answer;
    }
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  });
}

message_log::~message_log() { SetMessageHook({}); }

std::vector<QString> message_log::texts() const {
  std::vector<QString> out;
  for (const MessageRequest& r : shown_) out.push_back(r.text);
  return out;
}

QPushButton* button(const CRecliftDlg& dialog, int id) {
  return qobject_cast<QPushButton*>(dialog.Control(id));
}

void click(const CRecliftDlg& dialog, int id) {
  QPushButton* b = button(dialog, id);
  if (b) QTest::mouseClick(b, Qt::LeftButton);
}

bool wait_for_download_end(CRecliftDlg& dialog, int timeout_ms) {
  // The condition already holds when no download is running, so start the download before waiting.
  return QTest::qWaitFor([&] { return dialog.m_bDownloading == 0; }, timeout_ms);
}

void check_rows(CRecliftDlg& dialog, const std::vector<int>& rows) {
  for (int row : rows) dialog.m_list->topLevelItem(row)->setCheckState(0, Qt::Checked);
}
