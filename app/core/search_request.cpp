/*
 * Checks a search request, turns the dialog's texts into its values and runs the walk over a
 * disk's recordings. walk_search_pages drives start_search and fetch_entries until a page comes
 * back short, then releases the context. every_recording builds on it, taking its time window from
 * disk_period, which joins the periods of the disk's partitions.
 */
#include "core/search_request.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/messages.h"
#include "qv.h"
#include "qv_host.h"
#include "core/recording_name.h"

const char* check_search_request(int disk_count, const search_request& r) {
  // A disk_position of -1 passes here, and start_search then takes disk 0.
  if (disk_count <= 0 || r.disk_position >= disk_count) return MSG_NO_RECORD_DISK;
  if (r.channel_choice < 0 || r.channel_choice > MAX_CHANNEL_INDEX) return MSG_CHANNEL_ERROR;
  if (r.query_start > r.query_end) return MSG_START_AFTER_END;
  return nullptr;
}

int channel_from_typed_text(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long value = 0;
  for (; std::isdigit(*p); ++p) {
    value = value * 10 + (*p - '0');
    // Stopping here keeps value from overflowing on a long run of digits: "99999999" ends as
    // 9999999.
    if (value > 1000000) break;  // far above any channel
  }
  if (negative) value = -value;
  // Empty text, text without a leading number and "0" all give 1, while "-3" stays -3.
  return value == 0 ? 1 : static_cast<int>(value);
}

char type_letter_from_text(const std::string& text, translate_fn translate) {
  struct choice {
    const char* key;
    char letter;
  };
  static const choice choices[] = {
      {"普通录像", 'R'}, {"卡号录像", 'C'}, {"报警录像", 'A'}, {"动检录像", 'M'}};
  for (const choice& c : choices) {
    if (text == (translate ? translate(c.key) : std::string(c.key))) return c.letter;
  }
  return 'T';
}

int start_search(search_context& context, const search_request& r, int page_size) {
  // A context may be reused, so what an earlier walk left is released before the new one begins.
  release_search(context);
  const int disk = r.disk_position < 0 ? 0 : r.disk_position;
  context.all_channels = r.channel_choice == 0;
  const int channel = r.channel_choice == 0 ? 0 : r.channel_choice - 1;
  const char letter = is_type_letter(r.type_letter) ? r.type_letter : 'T';
  return begin_search(page_size, r.query_start, r.query_end, disk, context, channel, letter);
}

void walk_search_pages(search_context& context, const search_request& r, const search_page_fn& on_page,
                       int page_size) {
  int got = start_search(context, r, page_size);
  for (;;) {
    if (got > 0) on_page(context.page.data(), got);
    // Only a full page can have more behind it. With pages of 100, 200 matches take a third fetch
    // that brings nothing, and on_page is not called for it.
    if (got != page_size || page_size <= 0) break;
    got = fetch_entries(context);
  }
  release_search(context);
}

namespace {
bool partition_period(int disk, int part, int64_t* first, int64_t* last) {
  char path[64];
  std::snprintf(path, sizeof path, "/mnt/ide%c%d/DVRWorkDirectory", static_cast<char>('a' + disk), part);
  uint8_t record[WORK_DIR_BYTES]{};
  file_rec* f = qv_fopen(path, "rb");
  if (!f) return false;
  const size_t got = qv_fread(record, WORK_DIR_BYTES, 1, f);
  qv_fclose(f);
  return got == 1 && work_dir_period(record, first, last);
}
}  // namespace

bool disk_period(int disk, int64_t* first, int64_t* last) {
  bool any = false;
  // Widens the period over the partitions that give one; when none does, *first and *last are left
  // untouched.
  for (int part = 0; part < PARTITIONS_PER_DISK; ++part) {
    int64_t a = 0, b = 0;
    if (!partition_period(disk, part, &a, &b)) continue;
    *first = any ? std::min(*first, a) : a;
    *last = any ? std::max(*last, b) : b;
    any = true;
  }
  return any;
}

std::vector<recording_entry> every_recording(int disk) {
  std::vector<recording_entry> out;
  // The defaults, channel choice 0 and type T, already ask for all channels and types, so just the
  // disk and period are set.
  search_request request;
  request.disk_position = disk;
  if (!disk_period(disk, &request.query_start, &request.query_end)) return out;
  search_context context;
  walk_search_pages(context, request, [&out](const recording_entry* page, int count) {
    out.insert(out.end(), page, page + count);
  });
  return out;
}
