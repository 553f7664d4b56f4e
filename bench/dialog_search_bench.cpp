// dialog_search_bench IMAGE FROM_DAY TO_DAY: the desktop program's search on
// an image (all channels, FROM_DAY 00:00:00 to TO_DAY 23:59:59, days as
// YYYY-MM-DD), timed from the search button to the first page of 100 rows in
// the list; then the time until the idle walk has the total, and the time to
// page through to the last page. Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QDateEdit>
#include <QTimeEdit>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/disk_access.h"
#include "dialog/message_box.h"
#include "dialog/reclift_dlg.h"
#include "ui/skin_settings.h"

namespace {
double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dialog_search_bench IMAGE YYYY-MM-DD YYYY-MM-DD\n");
    return 2;
  }
  const QDate from = QDate::fromString(argv[2], Qt::ISODate), to = QDate::fromString(argv[3], Qt::ISODate);
  if (!from.isValid() || !to.isValid()) {
    std::fprintf(stderr, "dialog_search_bench: days are YYYY-MM-DD\n");
    return 2;
  }
  choose_drives({argv[1]});
  choose_read_only(true);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  LoadSkinSettings(GetSkinSettings());
  int messages = 0;
  SetMessageHook([&messages](const MessageRequest& m) {
    std::fprintf(stderr, "message box: %s\n", m.text.toStdString().c_str());
    ++messages;
    return MessageAnswer::Ok;
  });
  CRecliftDlg dialog;
  dialog.show();
  using namespace control_id;
  qobject_cast<QDateEdit*>(dialog.Control(START_DATE))->setDate(from);
  qobject_cast<QTimeEdit*>(dialog.Control(START_TIME))->setTime(QTime(0, 0));
  qobject_cast<QDateEdit*>(dialog.Control(END_DATE))->setDate(to);
  qobject_cast<QTimeEdit*>(dialog.Control(END_TIME))->setTime(QTime(23, 59, 59));

  auto start = std::chrono::steady_clock::now();
  dialog.OnSearch();
  QApplication::processEvents();
  const double first_page = ms_since(start);
  const int rows = dialog.m_list->model()->rowCount();
  // The walk goes on while the window is idle until the total is known.
  start = std::chrono::steady_clock::now();
  while (!dialog.m_results->WalkOver()) QApplication::processEvents();
  const double totals = ms_since(start);
  start = std::chrono::steady_clock::now();
  int pages = 1;
  while (static_cast<size_t>(pages) * 100 < dialog.m_results->Size()) {
    const int page = dialog.m_nPage;
    dialog.OnNextPage();
    if (dialog.m_nPage == page) break;
    ++pages;
  }
  QApplication::processEvents();
  std::printf("search button to the first page: %.1f ms, %d rows (%d message boxes)\n", first_page, rows,
              messages);
  std::printf("first page to the total (idle walk): %.1f ms, %zu entries\n", totals,
              dialog.m_results->Size());
  std::printf("paging to the end: %.1f ms, %d pages, %zu entries\n", ms_since(start), pages,
              dialog.m_results->Size());
  return 0;
}
