// timeline_bench IMAGE FROM_DAY TO_DAY: the desktop program's time line on an
// image (all channels, FROM_DAY 00:00:00 to TO_DAY 23:59:59). Searches through
// the dialog, lets the idle walk reach the total, then times the time line
// from the walk's end to its first whole paint, and the repaint of zoom and
// pan steps (median, and the slowest); the resident memory the time line adds
// per recording. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise.
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dialog/result_model.h"
#include "dialog_bench.h"
#include "dialog/timeline_window.h"

namespace {
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  QDate from, to;
  if (!prepare_dialog_bench(argc, argv, "timeline_bench", &from, &to)) return 2;
  QApplication app(argc, argv);
  int messages = 0;
  set_up_dialog_bench(&messages);
  CRecliftDlg dialog;
  dialog.show();
  set_whole_days(dialog, from, to);
  dialog.OnSearch();
  while (!dialog.m_results->WalkOver()) QApplication::processEvents();
  const size_t recordings = dialog.m_results->Size();

  // The search has ended: open the time line and paint the whole window.
  const long before_kib = resident_kib();
  auto start = std::chrono::steady_clock::now();
  dialog.OnTimeline();
  CTimelineWindow* timeline = dialog.findChild<CTimelineWindow*>();
  CTimelineView* view = timeline->View();
  QImage canvas(view->size(), QImage::Format_RGB32);
  view->render(&canvas);
  const double first_paint = ms_since(start);
  const long after_kib = resident_kib();

  std::vector<double> zoom, pan;
  const int64_t middle = view->ViewFrom() + (view->ViewTo() - view->ViewFrom()) / 2;
  for (int i = 0; i < 14; ++i) {  // in towards a minute, then out again
    start = std::chrono::steady_clock::now();
    view->ZoomBy(2.0, middle);
    view->render(&canvas);
    zoom.push_back(ms_since(start));
  }
  for (int i = 0; i < 14; ++i) {
    start = std::chrono::steady_clock::now();
    view->ZoomBy(0.5, middle);
    view->render(&canvas);
    zoom.push_back(ms_since(start));
  }
  view->ZoomBy(8.0, middle);
  for (int i = 0; i < 40; ++i) {
    start = std::chrono::steady_clock::now();
    view->PanBy((i < 20 ? 1 : -1) * (view->ViewTo() - view->ViewFrom()) / 10);
    view->render(&canvas);
    pan.push_back(ms_since(start));
  }
  std::printf("recordings: %zu on %zu channels\n", recordings, view->Index().channels().size());
  std::printf("search end to the whole window drawn: %.1f ms\n", first_paint);
  std::printf("zoom step repaint: median %.2f ms, slowest %.2f ms (%zu steps)\n", median(zoom),
              *std::max_element(zoom.begin(), zoom.end()), zoom.size());
  std::printf("pan step repaint:  median %.2f ms, slowest %.2f ms (%zu steps)\n", median(pan),
              *std::max_element(pan.begin(), pan.end()), pan.size());
  std::printf("memory the time line added: %ld KiB, %.1f bytes per recording\n", after_kib - before_kib,
              recordings ? (after_kib - before_kib) * 1024.0 / static_cast<double>(recordings) : 0.0);
  return 0;
}
