// Work-directory record (300 bytes) read from /mnt/ide<letter><part>/DVRWorkDirectory.
// Byte offsets of its fields (little-endian) and a decoder for hosts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/le.h"

namespace work_dir_layout {
constexpr int HEADER_WORDS = 0;      // 32 bytes: the header's work-directory words (offset 192)
constexpr int HEADER_WORD_232 = 32;  // u32: the header word after start_sector
constexpr int TYPE = 36;             // u32: partition type
constexpr int ERROR_FLAG = 40;       // u32
constexpr int TIMES = 44;            // 8 time records of 32 bytes
constexpr int TIME_RECORD_BYTES = 32;
constexpr int TIME_RECORDS = 8;
constexpr int RECORD_SIZE = 300;

// Time records, in order.
constexpr int START = 0;           // start of the recordings (driver info word 3)
constexpr int END = 1;             // end of the recordings (word 4)
constexpr int SECTION1_START = 2;  // word 3
constexpr int SECTION1_END = 3;    // word 4
constexpr int SECTION2_START = 4;  // word 6
constexpr int SECTION2_END = 5;    // word 7
constexpr int SPARE1 = 6;          // always 2000-01-01 00:00:00
constexpr int SPARE2 = 7;

// A time record: eight u32 (year, month, day, 0, hour, minute, second, 0).
constexpr int T_YEAR = 0;
constexpr int T_MONTH = 4;
constexpr int T_DAY = 8;
constexpr int T_HOUR = 16;
constexpr int T_MINUTE = 20;
constexpr int T_SECOND = 24;

constexpr int time_offset(int record) { return TIMES + record * TIME_RECORD_BYTES; }
}  // namespace work_dir_layout

// Bytes of the record, the size every reader and writer of it uses.
constexpr size_t WORK_DIR_BYTES = work_dir_layout::RECORD_SIZE;

struct work_dir_time {
  uint32_t year, month, day, hour, minute, second;
};

struct work_dir_record {
  uint8_t header_words[32];
  uint32_t header_word232;
  uint32_t type;
  uint32_t error_flag;
  work_dir_time times[work_dir_layout::TIME_RECORDS];
};

inline work_dir_time work_dir_time_decode(const uint8_t* record, int index) {
  namespace wd = work_dir_layout;
  const int off = wd::time_offset(index);
  return {get_u32(record, off + wd::T_YEAR),   get_u32(record, off + wd::T_MONTH),
          get_u32(record, off + wd::T_DAY),    get_u32(record, off + wd::T_HOUR),
          get_u32(record, off + wd::T_MINUTE), get_u32(record, off + wd::T_SECOND)};
}

inline void work_dir_time_encode(uint8_t* record, int index, const work_dir_time& t) {
  namespace wd = work_dir_layout;
  const int off = wd::time_offset(index);
  for (int i = 0; i < wd::TIME_RECORD_BYTES; i += 4) put_u32(record, off + i, 0);
  put_u32(record, off + wd::T_YEAR, t.year);
  put_u32(record, off + wd::T_MONTH, t.month);
  put_u32(record, off + wd::T_DAY, t.day);
  put_u32(record, off + wd::T_HOUR, t.hour);
  put_u32(record, off + wd::T_MINUTE, t.minute);
  put_u32(record, off + wd::T_SECOND, t.second);
}

inline work_dir_record work_dir_decode(const uint8_t* record) {
  namespace wd = work_dir_layout;
  work_dir_record r{};
  for (int i = 0; i < 32; ++i) r.header_words[i] = record[wd::HEADER_WORDS + i];
  r.header_word232 = get_u32(record, wd::HEADER_WORD_232);
  r.type = get_u32(record, wd::TYPE);
  r.error_flag = get_u32(record, wd::ERROR_FLAG);
  for (int i = 0; i < wd::TIME_RECORDS; ++i) r.times[i] = work_dir_time_decode(record, i);
  return r;
}
