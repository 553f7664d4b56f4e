// Image files of one-partition ZIZO disks holding one-cluster recordings
// (adapt_disk), for searches and downloads through the dialog.
#pragma once
#include <QDateTime>
#include <memory>
#include <string>
#include <vector>

#include "adapt_disk.h"
#include "temp_dir.h"

class CRecliftDlg;

// The day the recordings are on: 2011-06-23, from 10:00:00 recorder time
// (a UTC QDateTime, whose fields stand as they are).
QDateTime recordings_start();

class recording_image {
 public:
  explicit recording_image(uint32_t k = 64);
  // count recordings of clusters each on a channel (0-based), one after the
  // other from recordings_start() + offset_minutes, clusters minutes long.
  void add(int count, uint32_t channel = 0, uint32_t clusters = 1, int offset_minutes = 0,
           uint8_t record_type = 0);
  // The same from a given start (its date and time of day).
  void add_at(const QDateTime& start, int count, uint32_t channel = 0, uint32_t clusters = 1,
              uint8_t record_type = 0);
  // Saves the image (once) and returns its path.
  const std::string& save();

  const std::vector<adapt_recording>& recordings() const { return recordings_; }
  std::vector<uint8_t> stream_of(size_t i) const { return disk_.stream_of(recordings_[i]); }
  uint64_t stream_bytes(size_t i) const { return disk_.stream_bytes(recordings_[i]); }

 private:
  temp_dir dir_;
  adapt_disk disk_;
  std::vector<adapt_recording> recordings_;
  uint32_t next_cluster_ = 0;
  std::string path_;
};

// Puts the window into the four pickers.
void set_search_window(CRecliftDlg& dialog, const QDateTime& start, const QDateTime& end);
