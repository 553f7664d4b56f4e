/*
 * Builds a disk image of recordings and sets the dialog's search window. add() turns a minute
 * offset into a start time for add_at(), which lays recordings end to end in time. next_cluster_
 * runs on across calls, so channels may overlap in time while each recording takes its own cluster
 * numbers.
 */
#include "recording_image.h"

#include <QDateEdit>
#include <QTimeEdit>

#include "dialog/reclift_dlg.h"
#include "volume/fstime.h"

namespace {
uint32_t packed(const QDateTime& t) {
  const QDate d = t.date();
  const QTime tm = t.time();
  return pack_time(static_cast<unsigned>(d.year() - 2000), static_cast<unsigned>(d.month()),
                   static_cast<unsigned>(d.day()), static_cast<unsigned>(tm.hour()),
                   static_cast<unsigned>(tm.minute()), static_cast<unsigned>(tm.second()));
}
}  // namespace

QDateTime recordings_start() { return QDateTime(QDate(2011, 6, 23), QTime(10, 0, 0), Qt::UTC); }

recording_image::recording_image(uint32_t k) : disk_(100000, k) {}

void recording_image::add(int count, uint32_t channel, uint32_t clusters, int offset_minutes,
                          uint8_t record_type) {
  add_at(recordings_start().addSecs(60 * offset_minutes), count, channel, clusters, record_type);
}

void recording_image::add_at(const QDateTime& first, int count, uint32_t channel, uint32_t clusters,
                             uint8_t record_type) {
  // Recorder time: its date and time of day as they stand, stepped on in
  // UTC so that no hour of the host's zone is skipped or repeated.
  QDateTime start(first.date(), first.time(), Qt::UTC);
  for (int i = 0; i < count; ++i) {
    adapt_recording r;
    r.first_cluster = disk_.cluster(next_cluster_);
    r.clusters = clusters;
    r.channel = channel;
    r.start_time = packed(start);
    // One cluster lasts a minute, which the step of start below relies on: on a fresh image, two
    // recordings of 3 clusters from 10:00 start at 10:00 and 10:03 and take cluster numbers 0-2
    // and 3-5.
    r.seconds_per_cluster = 60;
    r.record_type = record_type;
    disk_.add(r);
    recordings_.push_back(r);
    next_cluster_ += clusters;
    start = start.addSecs(60 * clusters);
  }
}

const std::string& recording_image::save() {
  // An empty path_ means not saved yet; recordings added after the first save do not reach the
  // file.
  if (path_.empty()) {
    path_ = dir_.file("disk.img");
    disk_.save(path_);
  }
  return path_;
}

void set_search_window(CRecliftDlg& dialog, const QDateTime& start, const QDateTime& end) {
  using namespace control_id;
  // Date and time are taken as they stand, with no zone conversion: 10:00 UTC is set as 10:00.
  qobject_cast<QDateEdit*>(dialog.Control(START_DATE))->setDate(start.date());
  qobject_cast<QTimeEdit*>(dialog.Control(START_TIME))->setTime(start.time());
  qobject_cast<QDateEdit*>(dialog.Control(END_DATE))->setDate(end.date());
  qobject_cast<QTimeEdit*>(dialog.Control(END_TIME))->setTime(end.time());
}
