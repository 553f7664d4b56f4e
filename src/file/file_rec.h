// The file record: the in-memory record behind every open file, search,
// listing and stream, kept in a static table of 256.
#pragma once
#include <cstdint>

#include "file/dir.h"

struct pdp_t;
struct time_section;

constexpr int FILE_RECORDS = 256;

// Values of file_rec::mode.
constexpr uint8_t FILE_MODE_FREE = 0;
constexpr uint8_t FILE_MODE_WRITE = 1;
constexpr uint8_t FILE_MODE_READ = 2;

// Values of file_rec::kind (what the path adapter opened the record as).
constexpr uint8_t KIND_RECORDING = 0;
constexpr uint8_t KIND_INDEX = 1;
constexpr uint8_t KIND_SUMMARY = 2;
constexpr uint8_t KIND_PLAYER = 3;
constexpr uint8_t KIND_LOG = 4;
constexpr uint8_t KIND_WORK_DIR = 5;
constexpr uint8_t KIND_DAY_LISTING = 6;

constexpr uint32_t USER_DATA_BYTES = 12;

struct file_rec {
  uint32_t first_cluster;
  uint32_t end_cluster;  // writing: cluster of the furthest data
  uint32_t end_offset;   // writing: sectors used in end_cluster
  uint32_t cur_cluster;  // 0 = not positioned
  uint32_t cur_offset;   // sector offset within cur_cluster
  uint32_t up_cluster;
  uint32_t end_item_num;  // writing: item_num of end_cluster
  uint32_t cur_item_num;  // 0 when cur_cluster is the first
  uint32_t remain_sec;    // sectors holding data in cur_cluster
  uint8_t mode;
  uint8_t channel;  // 0xFF = any channel during a search
  uint8_t media_kind;
  uint8_t record_type;
  uint8_t img;
  pdp_t* pdp;
  uint8_t index_info;   // index byte for the next new cluster
  dir_item_t dir_item;  // item of cur_cluster
  uint8_t ud_done;
  uint8_t ud_pending;
  uint8_t user_data[USER_DATA_BYTES];
  uint32_t target_time;
  uint32_t found_time;
  uint32_t last_write_time;
  uint32_t generation;     // the start-up the record belongs to (handle check)
  time_section* sections;  // head of a search's section list
  uint64_t data_start;     // byte position of a recording's stream data: its header's length
  uint8_t kind;            // what the record stands for (KIND_*): the writer finishes recordings
  uint8_t list_channel;    // channel a day's listing of recordings was opened for
  // The adapter keeps the rest of a stream's state beside the table
  // (adapt/stream_rec.h).
};

extern file_rec g_file_recs[FILE_RECORDS];

// Source names for the handle message.
constexpr const char* SRC_FILE = "src/file";
constexpr const char* SRC_ADAPT = "src/adapt";

// True when h points at the start of a record of the table.
bool file_rec_in_table(const file_rec* h);
// Full handle check: in the table and of the current generation. Otherwise
// prints "INVALID HANDLE: <source>,<line>" and returns false.
bool check_file_handle(const file_rec* h, const char* source, int line);
// Position check only (close accepts stale handles); prints like the above.
bool check_file_handle_position(const file_rec* h, const char* source, int line);

// First free record, cleared and stamped with the current generation;
// nullptr after "none available handle" when all are in use.
file_rec* alloc_file_rec();

// Start-up: every record becomes free (mode and pdp 0).
void close_all_file_records();
