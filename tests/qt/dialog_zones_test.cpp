// The dialog shows and searches the recorder's wall-clock times whatever the
// host's zone (ctest runs this program once per zone in TZ, and once with
// TZ unset), also inside the hours that daylight-saving changes skip or
// repeat: the search window is the one the pickers show.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>
#include <iterator>

#include "dialog_fixture.h"
#include "drive_env.h"
#include "recording_image.h"
#include "zone_change_days.h"

namespace {
using namespace control_id;

QDateTime recorder_time(int y, int mo, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Wall-clock seconds: the date and time counted as if they were UTC.
int64_t wall_seconds_of(const QDateTime& t) { return t.toSecsSinceEpoch(); }

class ZoneTest : public testing::Test {
 protected:
  message_log messages_;
};

// On each change day: one recording after midnight, one inside the changed
// hour and one before midnight; a search of the whole day shows all three
// at their own times.
TEST_F(ZoneTest, SearchWindowIsTheWholeDayShownAndFindsItsRecordings) {
  recording_image image;
  for (size_t i = 0; i < std::size(CHANGE_TIMES); ++i) {
    const change_time& c = CHANGE_TIMES[i];
    const bool first_of_day = i == 0 || CHANGE_TIMES[i - 1].day != c.day ||
                              CHANGE_TIMES[i - 1].month != c.month;
    const bool last_of_day = i + 1 == std::size(CHANGE_TIMES) || CHANGE_TIMES[i + 1].day != c.day ||
                             CHANGE_TIMES[i + 1].month != c.month;
    if (first_of_day) image.add_at(recorder_time(c.year, c.month, c.day, 0, 3), 1);
    image.add_at(recorder_time(c.year, c.month, c.day, c.hour, c.minute), 1);
    if (last_of_day) image.add_at(recorder_time(c.year, c.month, c.day, 23, 50), 1);
  }
  drive_env drives{{image.save()}};
  CRecliftDlg dialog;
  for (const change_time& c : CHANGE_TIMES) {
    SCOPED_TRACE(c.what);
    const QDateTime first = recorder_time(c.year, c.month, c.day, 0, 0);
    const QDateTime last = recorder_time(c.year, c.month, c.day, 23, 59, 59);
    set_search_window(dialog, first, last);
    click(dialog, SEARCH);
    EXPECT_EQ(dialog.m_results->Walk().query_start, wall_seconds_of(first));
    EXPECT_EQ(dialog.m_results->Walk().query_end, wall_seconds_of(first) + 86399);
    const QString date = first.date().toString(Qt::ISODate);
    const QString changed = date + QTime(c.hour, c.minute).toString(" HH:mm:ss");
    // 2024-04-07 holds the changed hours of Lord Howe and Chatham.
    const bool two_changes = c.month == 4 && c.day == 7;
    ASSERT_EQ(dialog.m_list->model()->rowCount(), two_changes ? 4 : 3);
    QStringList starts;
    for (int i = 0; i < dialog.m_list->model()->rowCount(); ++i) starts << cell(dialog.m_list, i, 2);
    EXPECT_EQ(starts.first(), date + " 00:03:00");
    EXPECT_TRUE(starts.contains(changed)) << starts.join(", ").toStdString();
    EXPECT_EQ(starts.last(), date + " 23:50:00");
  }
  EXPECT_TRUE(messages_.shown().empty());
}

// The disk: 02:30 and 03:10 on the day New York skips 02:00-03:00.
// A window of 02:10-02:40 finds the 02:30 recording only, 02:30 to 02:35.
TEST_F(ZoneTest, SkippedHourOfNewYorkIsSearchedAsItStands) {
  recording_image image;
  image.add_at(recorder_time(2024, 3, 10, 2, 30), 1, 0, 5);  // five one-minute clusters
  image.add_at(recorder_time(2024, 3, 10, 3, 10), 1, 0, 5);
  drive_env drives{{image.save()}};
  CRecliftDlg dialog;
  set_search_window(dialog, recorder_time(2024, 3, 10, 2, 10), recorder_time(2024, 3, 10, 2, 40));
  click(dialog, SEARCH);
  ASSERT_EQ(dialog.m_list->model()->rowCount(), 1);
  EXPECT_EQ(cell(dialog.m_list, 0, 2), "2024-03-10 02:30:00");
  EXPECT_EQ(cell(dialog.m_list, 0, 3), "2024-03-10 02:35:00");
}

// The pickers start at the examiner's own date and time of day now, and the
// same time a day before; values set in them come back unchanged.
TEST_F(ZoneTest, PickersHoldPlainDatesAndTimes) {
  drive_env none{{}};
  const QDateTime before = QDateTime::currentDateTime();
  CRecliftDlg dialog;
  const QDateTime after = QDateTime::currentDateTime();
  const auto shown = [&](int date_id, int time_id) {
    return QDateTime(qobject_cast<QDateEdit*>(dialog.Control(date_id))->date(),
                     qobject_cast<QTimeEdit*>(dialog.Control(time_id))->time(), Qt::UTC);
  };
  const QDateTime end = shown(END_DATE, END_TIME);
  EXPECT_GE(end, QDateTime(before.date(), before.time().addMSecs(-before.time().msec()), Qt::UTC));
  EXPECT_LE(end, QDateTime(after.date(), after.time(), Qt::UTC));
  EXPECT_EQ(wall_seconds_of(end) - wall_seconds_of(shown(START_DATE, START_TIME)), 86400);

  for (const change_time& c : CHANGE_TIMES) {
    const QDateTime t = recorder_time(c.year, c.month, c.day, c.hour, c.minute);
    set_search_window(dialog, t, t);
    click(dialog, SEARCH);  // reads the pickers, and finds no disk
    EXPECT_EQ(shown(START_DATE, START_TIME), t) << c.what;
    EXPECT_EQ(dialog.m_startTime, wall_seconds_of(t)) << c.what;
  }
}
}  // namespace
