// The search window the dialog builds is the one its pickers show, in the
// zone the program runs in (ctest runs this program once per zone in TZ),
// also on the days daylight saving starts and ends.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dialog_fixture.h"
#include "drive_env.h"
#include "recording_image.h"

namespace {
using namespace control_id;

// A whole local day and the calendar times of its first and last second
// (from `date -d`), per zone.
struct zone_day {
  const char* zone;
  QDate day;
  int64_t first, last;
};
const zone_day DAYS[] = {
    {"UTC", {2011, 3, 13}, 1299974400, 1300060799},
    {"UTC", {2011, 6, 23}, 1308787200, 1308873599},
    {"Asia/Shanghai", {2011, 3, 13}, 1299945600, 1300031999},
    {"Asia/Shanghai", {2011, 6, 23}, 1308758400, 1308844799},
    // Daylight saving starts on 03-13 (a 23-hour day) and ends on 11-06.
    {"America/New_York", {2011, 3, 13}, 1299992400, 1300075199},
    {"America/New_York", {2011, 6, 23}, 1308801600, 1308887999},
    {"America/New_York", {2011, 11, 6}, 1320552000, 1320641999},
    {"Europe/Berlin", {2011, 3, 27}, 1301180400, 1301263199},
    {"Europe/Berlin", {2011, 6, 23}, 1308780000, 1308866399},
    {"Europe/Berlin", {2011, 10, 30}, 1319925600, 1320015599},
};

std::vector<zone_day> days_of_this_zone() {
  const char* tz = std::getenv("TZ");
  std::vector<zone_day> out;
  for (const zone_day& d : DAYS)
    if (tz && std::strcmp(d.zone, tz) == 0) out.push_back(d);
  return out;
}

class ZoneTest : public testing::Test {
 protected:
  void SetUp() override {
    days_ = days_of_this_zone();
    if (days_.empty()) GTEST_SKIP() << "no expected values for this zone";
  }
  std::vector<zone_day> days_;
  message_log messages_;
};

TEST_F(ZoneTest, SearchWindowIsTheWholeDayShownAndFindsItsRecordings) {
  // Two recordings on each day: just after its first and just before its
  // last local minute.
  recording_image image;
  for (const zone_day& d : days_) {
    image.add_at(QDateTime(d.day, QTime(0, 3)), 1);
    image.add_at(QDateTime(d.day, QTime(23, 50)), 1);
  }
  drive_env drives{{image.save()}};
  CRecliftDlg dialog;
  for (const zone_day& d : days_) {
    SCOPED_TRACE(d.day.toString(Qt::ISODate).toStdString());
    set_search_window(dialog, QDateTime(d.day, QTime(0, 0)), QDateTime(d.day, QTime(23, 59, 59)));
    click(dialog, SEARCH);
    EXPECT_EQ(dialog.m_results->Walk().query_start, d.first);
    EXPECT_EQ(dialog.m_results->Walk().query_end, d.last);
    ASSERT_EQ(dialog.m_list->model()->rowCount(), 2);
    const QString date = d.day.toString(Qt::ISODate);
    EXPECT_EQ(cell(dialog.m_list, 0, 2), date + " 00:03:00");
    EXPECT_EQ(cell(dialog.m_list, 1, 2), date + " 23:50:00");
  }
  EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(ZoneTest, PickersStartAtYesterdayAndNowInLocalTime) {
  drive_env none{{}};
  const QDateTime before = QDateTime::currentDateTime();
  CRecliftDlg dialog;
  const QDateTime after = QDateTime::currentDateTime();
  const auto shown = [&](int date_id, int time_id) {
    return QDateTime(qobject_cast<QDateEdit*>(dialog.Control(date_id))->date(),
                     qobject_cast<QTimeEdit*>(dialog.Control(time_id))->time());
  };
  const QDateTime end = shown(END_DATE, END_TIME);
  EXPECT_GE(end.toSecsSinceEpoch(), before.toSecsSinceEpoch());
  EXPECT_LE(end.toSecsSinceEpoch(), after.toSecsSinceEpoch());
  EXPECT_EQ(end.toSecsSinceEpoch() - shown(START_DATE, START_TIME).toSecsSinceEpoch(), 86400);
}
}  // namespace
