// reclift-screenshot PNG FROM TO [TIMELINE_PNG]: opens the program's dialog on
// the disks of SEKTAL_DRIVES, searches FROM..TO ("YYYY-MM-DD HH:MM:SS"), ticks
// the first rows and saves what the window system shows of the window as PNG;
// with TIMELINE_PNG, also the time line window of the results.
#include <QApplication>
#include <QDateEdit>
#include <QScreen>
#include <QTest>
#include <QTimeEdit>
#include <QAbstractItemModel>
#include <QTreeView>
#include <cstdio>

#include "dialog/message_box.h"
#include "dialog/reclift_dlg.h"
#include "dialog/timeline_window.h"
#include "ui/skin_settings.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: reclift-screenshot PNG FROM TO [TIMELINE_PNG]\n");
    return 2;
  }
  const QString format = "yyyy-MM-dd HH:mm:ss";
  const QDateTime from = QDateTime::fromString(argv[2], format);
  const QDateTime to = QDateTime::fromString(argv[3], format);
  if (!from.isValid() || !to.isValid()) {
    std::fprintf(stderr, "reclift-screenshot: times are YYYY-MM-DD HH:MM:SS\n");
    return 2;
  }
  // A message box would wait for a click nobody makes: report it instead.
  SetMessageHook([](const MessageRequest& r) {
    std::fprintf(stderr, "message: %s\n", r.text.toUtf8().constData());
    return MessageAnswer::Ok;
  });

  // The skin beside this tool, as the program loads it beside itself.
  LoadSkinSettings(GetSkinSettings());
  CRecliftDlg dialog;
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog, 10000)) {
    std::fprintf(stderr, "reclift-screenshot: the window was never shown\n");
    return 1;
  }
  using namespace control_id;
  qobject_cast<QDateEdit*>(dialog.Control(START_DATE))->setDate(from.date());
  qobject_cast<QTimeEdit*>(dialog.Control(START_TIME))->setTime(from.time());
  qobject_cast<QDateEdit*>(dialog.Control(END_DATE))->setDate(to.date());
  qobject_cast<QTimeEdit*>(dialog.Control(END_TIME))->setTime(to.time());
  dialog.OnSearch();
  for (int row = 0; row < 2 && row < dialog.m_list->model()->rowCount(); ++row)
    dialog.m_list->model()->setData(dialog.m_list->model()->index(row, 0), Qt::Checked, Qt::CheckStateRole);
  std::fprintf(stderr, "%d recordings listed\n", dialog.m_list->model()->rowCount());
  QTest::qWait(300);

  const QPixmap shot = dialog.screen()->grabWindow(dialog.winId());
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "reclift-screenshot: cannot save %s\n", argv[1]);
    return 1;
  }
  if (argc == 5) {
    dialog.OnTimeline();
    CTimelineWindow* timeline = dialog.findChild<CTimelineWindow*>();
    if (!timeline || !QTest::qWaitForWindowExposed(timeline, 10000)) {
      std::fprintf(stderr, "reclift-screenshot: the time line was never shown\n");
      return 1;
    }
    // The first hours with recordings, where the bars can be told apart.
    const timeline_index& bars = timeline->View()->Index();
    if (!bars.empty()) timeline->View()->ZoomBy(12.0, bars.first_start());
    QTest::qWait(300);
    if (!timeline->grab().save(QString::fromLocal8Bit(argv[4]), "PNG")) {
      std::fprintf(stderr, "reclift-screenshot: cannot save %s\n", argv[4]);
      return 1;
    }
  }
  return 0;
}
