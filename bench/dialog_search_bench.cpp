// dialog_search_bench IMAGE FROM_DAY TO_DAY: the desktop program's search on
// an image (all channels, FROM_DAY 00:00:00 to TO_DAY 23:59:59, days as
// YYYY-MM-DD), timed from the search button to the first page of 100 rows in
// the list; then the time until the idle walk has the total, and the time to
// page through to the last page. Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include <QTreeView>
#include <chrono>
#include <cstdio>

#include "dialog_bench.h"

int main(int argc, char** argv) {
  QDate from, to;
  if (!prepare_dialog_bench(argc, argv, "dialog_search_bench", &from, &to)) return 2;
  QApplication app(argc, argv);
  int messages = 0;
  set_up_dialog_bench(&messages);
  CRecliftDlg dialog;
  dialog.show();
  set_whole_days(dialog, from, to);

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
