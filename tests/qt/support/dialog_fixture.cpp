/*
 * Lets a test operate the dialog and read back its state with nobody at the screen. While a
 * message_log lives, its hook answers the message boxes. Clicks go in as simulated mouse events,
 * whereas ticks and cell contents go straight through the list's model.
 */
#include "dialog_fixture.h"

#include <QPushButton>
#include <QTest>
#include <QAbstractItemView>

message_log::message_log() {
  SetMessageHook([this](const MessageRequest& request) {
    shown_.push_back(request);
    // Each queued answer serves one box: with a single one queued, a second YesNo box gets Yes.
    if (!answers_.empty()) {
      const MessageAnswer answer = answers_.front();
      answers_.pop_front();
      return answer;
    }
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  });
}

// The hook holds this, so it must go before the log does; a hook set earlier is not put back.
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
  // qWaitFor keeps handling events, without which the download's timer could not fire.
  return QTest::qWaitFor([&] { return dialog.m_bDownloading == 0; }, timeout_ms);
}

void check_rows(CRecliftDlg& dialog, const std::vector<int>& rows) {
  for (int row : rows) set_tick(dialog.m_list, row, Qt::Checked);
}

namespace {
QVariant cell_data(const QAbstractItemView* list, int row, int column, int role) {
  return list->model()->index(row, column).data(role);
}
}  // namespace

QString cell(const QAbstractItemView* list, int row, int column) {
  return cell_data(list, row, column, Qt::DisplayRole).toString();
}

Qt::CheckState tick(const QAbstractItemView* list, int row) {
  return cell_data(list, row, 0, Qt::CheckStateRole).value<Qt::CheckState>();
}

void set_tick(QAbstractItemView* list, int row, Qt::CheckState state) {
  list->model()->setData(list->model()->index(row, 0), state, Qt::CheckStateRole);
}

QFont cell_font(const QAbstractItemView* list, int row, int column) {
  const QVariant font = cell_data(list, row, column, Qt::FontRole);
  // An invalid value means the model sets no font for the cell, so the list's own applies.
  return font.isValid() ? font.value<QFont>() : list->font();
}

QString cell_tip(const QAbstractItemView* list, int row, int column) {
  return cell_data(list, row, column, Qt::ToolTipRole).toString();
}
