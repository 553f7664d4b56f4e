// reclift-screenshot PNG FROM TO: opens the program's dialog on the disks of
// SEKTAL_DRIVES, searches FROM..TO ("YYYY-MM-DD HH:MM:SS"), ticks the first
// rows and saves what the window system shows of the window as PNG.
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
#include "ui/skin_settings.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: reclift-screenshot PNG FROM TO\n");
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
  return 0;
}
