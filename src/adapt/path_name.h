// Virtual path names: parsing the components of a path from its end, and
// the record type letters of recording names.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qv_host.h"  // MAX_CHANNEL_FOLDER

// Longest path the adapter accepts; longer paths fail to open or list.
constexpr size_t MAX_PATH_CHARS = 255;
// Bracketed type text and extension: up to 7 characters each.
constexpr size_t MAX_EVENTS_CHARS = 7;
constexpr size_t MAX_EXT_CHARS = 7;
// Player file names: up to 19 characters (20-byte directory slot).
constexpr size_t MAX_PLAYER_NAME_CHARS = 19;
// Folder 000 means any channel.
constexpr uint32_t ANY_CHANNEL_FOLDER = 0xFF;

// A component of a path: the text between two '/' (or the end).
struct path_part {
  const char* text;
  size_t length;
};

struct partition_name {
  int disk;  // letter - 'a'
  int part;
};

struct day_name {
  unsigned year, month, day;  // calendar year, 0-12, 0-31
};

struct recording_name {
  unsigned start_hour, start_minute, start_second;
  unsigned end_hour, end_minute, end_second;
  char events[MAX_EVENTS_CHARS + 1];  // bracketed type text, may be empty
  bool has_cluster;                   // "[@hex][n].ext" was present
  uint32_t cluster;
  int repeat;
  char ext[MAX_EXT_CHARS + 1];
};

// Everything a recording path or a recording-listing pattern names.
struct recording_path {
  partition_name partition;
  day_name day;
  uint32_t channel;  // 0-based; ANY_CHANNEL_FOLDER for folder 000
  recording_name name;
};

// The count-th component from the end (1 = last); false when the path has
// fewer components or is longer than MAX_PATH_CHARS.
bool component_from_end(const char* path, int count, path_part* out);

// "ide<letter><number>": letter a + disk (0-31), partition 0-3.
bool parse_partition_part(path_part part, partition_name* out);
// "YYYY-MM-DD" with a year of 2000-2063, a month of 0-12 and a day of
// 0-31 (a damaged start time can list a month or day 0).
bool parse_day_part(path_part part, day_name* out);
// "CCC": 0 gives ANY_CHANNEL_FOLDER, 1-64 the 0-based channel.
bool parse_channel_part(path_part part, uint32_t* channel);
// "HH.MM.SS-HH.MM.SS[events][@hex][n].ext", or without the brackets
// "HH.MM.SS-HH.MM.SS.ext".
bool parse_recording_part(path_part part, recording_name* out);

// The partition of a path whose partition is the count-th component from
// the end (work directory 2, player and log files 3).
bool parse_partition_at(const char* path, int count, partition_name* out);
// .../ide<l><p>/<day>/<channel>/<name>.
bool parse_recording_path(const char* path, recording_path* out);
// .../ide<l><p>/<day>/<channel>/<anything>: partition, day and channel.
bool parse_listing_path(const char* path, recording_path* out);

// A listed recording's name, "HH.MM.SS-HH.MM.SS[T][@hex][n].ext", from its
// packed start and end times, record type, first cluster, repeat counter and
// media kind (video "dav", else "jpg"); at most RECORDING_NAME_CHARS
// characters and a NUL are written. Returns the length.
constexpr size_t RECORDING_NAME_CHARS = 40;
size_t format_recording_name(char* out, uint32_t start, uint32_t end, uint32_t record_type, uint32_t cluster,
                             uint8_t repeat, bool video);

// Record type letter of a name, and back from the first letter.
const char* record_type_letter(uint32_t record_type);
uint32_t record_type_from_letter(char letter);
