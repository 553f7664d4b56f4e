// What the dialog tests share: recorded message boxes, controls by id, and
// waiting for the download to end.
#pragma once
#include <QFont>
#include <QString>
#include <deque>
#include <vector>

#include "dialog/message_box.h"
#include "dialog/reclift_dlg.h"

class QAbstractItemView;
class QPushButton;

// Records every message box for its lifetime and answers them from a queue
// (Ok, or Yes for a question box, when the queue is empty).
class message_log {
 public:
  message_log();
  ~message_log();
  message_log(const message_log&) = delete;
  message_log& operator=(const message_log&) = delete;

  void answer_next(MessageAnswer answer) { answers_.push_back(answer); }
  const std::vector<MessageRequest>& shown() const { return shown_; }
  // Texts of the boxes shown so far.
  std::vector<QString> texts() const;
  void clear() { shown_.clear(); }

 private:
  std::vector<MessageRequest> shown_;
  std::deque<MessageAnswer> answers_;
};

QPushButton* button(const CRecliftDlg& dialog, int id);
// Clicks the button with the given id (it must be enabled to do anything).
void click(const CRecliftDlg& dialog, int id);
// Lets the event loop run until the download timer has reported the end
// (or timeout_ms passed); true when it ended.
bool wait_for_download_end(CRecliftDlg& dialog, int timeout_ms = 20000);
// Checks the rows of the current page given by their row numbers.
void check_rows(CRecliftDlg& dialog, const std::vector<int>& rows);

// The cells of the list's page, as the list shows them.
QString cell(const QAbstractItemView* list, int row, int column);
Qt::CheckState tick(const QAbstractItemView* list, int row);
void set_tick(QAbstractItemView* list, int row, Qt::CheckState state);
QFont cell_font(const QAbstractItemView* list, int row, int column);
QString cell_tip(const QAbstractItemView* list, int row, int column);
