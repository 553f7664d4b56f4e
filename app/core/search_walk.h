// The search walk: channel by channel, partition by partition, day by day
// through the adapter's listings, one page of matching entries per fetch.
#pragma once
#include <cstdint>
#include <vector>

#include "adapt/work_dir_layout.h"  // WORK_DIR_BYTES
#include "core/adapter_io.h"
#include "core/recording_entry.h"

constexpr int MAX_CHANNEL_INDEX = 128;  // walk channels 0..128 with All
constexpr int DEFAULT_PAGE_SIZE = 100;

struct search_context {
  std::vector<recording_entry> page;  // page buffer, page_size entries
  int32_t count = 0;                  // entries filled by the current fetch
  int32_t disk = 0;
  int64_t query_start = 0;
  int64_t query_end = 0;
  int32_t channel = 0;  // 0-based channel being walked
  int32_t page_size = 0;
  char type_letter = 'T';
  int32_t partition = 0;  // 0..3; 4 or more when none is left
  partition_pair partitions[PARTITIONS_PER_DISK]{};
  uint8_t work_dir[WORK_DIR_BYTES]{};
  int64_t current_day = 0;  // wall-clock midnights
  int64_t first_day = 0;
  int64_t last_day = 0;
  intptr_t find_handle = 0;        // open listing when find_handle_open()
  int32_t all_channels = 0;        // go on through the channels after the first
  const adapter_io* io = nullptr;  // nullptr: the core's calls
};

// Starts a walk (all_channels as the caller set it) and fetches the first
// page; the number of entries in the page buffer.
int begin_search(int page_size, int64_t query_start, int64_t query_end, int disk, search_context& context,
                 int channel, char type_letter);
// The next page; 0 to page size entries. Fewer than a page: the walk is over.
int fetch_entries(search_context& context);
// 1 when a name was examined, 2 when the day directory is finished or did
// not open.
int find_next_recording(search_context& context);
// 0 when a partition from the current one on overlaps the window, -1 when
// none does, -3 when called with partition 4 or more.
int open_next_partition(search_context& context);
// 0 when the walk is over, else the first find_next_recording on the next
// channel that has an overlapping partition.
int next_channel(search_context& context);
// Closes the open listing and frees the page buffer.
void release_search(search_context& context);

// The period a work-directory record gives: the earlier of words 3 and 6 and
// the later of words 4 and 7 (6 and 7 only when set), as wall-clock
// seconds. False when a time record used is not a valid date and time.
bool work_dir_period(const uint8_t record[WORK_DIR_BYTES], int64_t* first, int64_t* last);
