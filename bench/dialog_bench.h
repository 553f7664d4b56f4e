// What the desktop program's benchmarks share: their arguments (IMAGE
// FROM_DAY TO_DAY), the image as the only drive, read-only, on Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise, message boxes answered on
// standard error, and the dialog's window set to whole days.
#pragma once
#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QTimeEdit>
#include <chrono>
#include <cstdio>

#include "core/disk_access.h"
#include "dialog/message_box.h"
#include "dialog/reclift_dlg.h"
#include "ui/skin_settings.h"

inline double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Reads the days and chooses the drive; call before the QApplication is
// made. False after a line on standard error.
inline bool prepare_dialog_bench(int argc, char** argv, const char* name, QDate* from, QDate* to) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s IMAGE YYYY-MM-DD YYYY-MM-DD\n", name);
    return false;
  }
  *from = QDate::fromString(argv[2], Qt::ISODate);
  *to = QDate::fromString(argv[3], Qt::ISODate);
  if (!from->isValid() || !to->isValid()) {
    std::fprintf(stderr, "%s: days are YYYY-MM-DD\n", name);
    return false;
  }
  choose_drives({argv[1]});
  choose_read_only(true);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return true;
}

// The skin, message boxes counted into *messages and named on standard
// error; call once the QApplication is made.
inline void set_up_dialog_bench(int* messages) {
  LoadSkinSettings(GetSkinSettings());
  SetMessageHook([messages](const MessageRequest& m) {
    std::fprintf(stderr, "message box: %s\n", m.text.toStdString().c_str());
    ++*messages;
    return MessageAnswer::Ok;
  });
}

// The search window from the start of one day to the end of another.
inline void set_whole_days(CRecliftDlg& dialog, const QDate& from, const QDate& to) {
  using namespace control_id;
  qobject_cast<QDateEdit*>(dialog.Control(START_DATE))->setDate(from);
  qobject_cast<QTimeEdit*>(dialog.Control(START_TIME))->setTime(QTime(0, 0));
  qobject_cast<QDateEdit*>(dialog.Control(END_DATE))->setDate(to);
  qobject_cast<QTimeEdit*>(dialog.Control(END_TIME))->setTime(QTime(23, 59, 59));
}
