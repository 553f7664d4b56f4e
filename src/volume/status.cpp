/*
 * Prints the state of the driver slots as text tables, a time chart and a list of suspect
 * partitions. Each part walks g_drivers and skips free slots. Printing also writes to the records:
 * for a work driver of a restored type, the start time of section 2 and the ends of its sections
 * are brought up to date before they are shown.
 */
#include "volume/status.h"

#include <cstdint>

#include "common/print.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/pdp.h"
#include "volume/sections.h"

namespace {
constexpr int CHART_COLUMNS = 64;
// One past the last column: a period whose start is not in the chart draws nothing, and one whose
// end is not in it runs to the right edge.
constexpr int NONE = CHART_COLUMNS;  // position of a time not in the chart

bool slot_used(const pdp_t& p) { return p.type != static_cast<int32_t>(FREE_SLOT_TYPE); }

// Entries 0 .. count + 1, never beyond the slot's array.
uint32_t section_rows(const pdp_t& p) {
  const uint32_t count = p.collision_count > static_cast<uint32_t>(MAX_COLLISIONS) ? MAX_COLLISIONS
                                                                                   : p.collision_count;
  return count + 2;
}

void print_dashes(int n) {
  // Holds the leading space, the dashes, the newline and the NUL, so n may be at most 157; the
  // widest table here uses 130.
  char line[160];
  int i = 0;
  line[i++] = ' ';
  for (int k = 0; k < n; ++k) line[i++] = '-';
  line[i++] = '\n';
  line[i] = '\0';
  fs_print("%s", line);
}

void print_partition_cell(const pdp_t& p, char mark) {
  // A driver without a successor is shown as "?.?".
  if (p.next_driver != nullptr) {
    fs_print("%c%u.%u -> %u.%u", mark, p.dev, p.part, p.next_driver->dev, p.next_driver->part);
  } else {
    fs_print("%c%u.%u -> ?.?", mark, p.dev, p.part);
  }
}

void print_short_time(uint32_t t) {
  fs_print("|%02d-%02d %02d:%02d:%02d", time_month(t), time_day(t), time_hour(t), time_minute(t),
           time_second(t));
}

void print_long_time(uint32_t t) {
  fs_print("| %02d-%02d-%02d %02d:%02d:%02d ", time_year(t), time_month(t), time_day(t), time_hour(t),
           time_minute(t), time_second(t));
}

void print_basic_table() {
  fs_print("driver basic parameter:\n");
  print_dashes(100);
  fs_print(
      "| dev.part |type|total_clus | temp_off | index_off | dir_off | data_off | rev_clus | sec/clus "
      "|status|\n");
  fs_print(
      "|----------|----|-----------|----------|-----------|---------|----------|----------|----------|------|"
      "\n");
  for (const pdp_t& p : g_drivers) {
    if (!slot_used(p)) continue;
    print_partition_cell(p, '|');
    fs_print("|%4u|%11u|%10u|%11u|%9u|%10u|%10u|%10u|0x%04x|\n", static_cast<uint32_t>(p.type), p.total_clus,
             p.temp_off, p.index_off, p.dir_off, p.data_off, p.rev_clus, p.sec_pre_clus, p.status);
  }
  print_dashes(96);
}

void print_operation_table() {
  fs_print("driver operation parameter:\n");
  print_dashes(130);
  fs_print(
      "| dev.part | F| S|e_clus  |  curr  |        start1         |         end1          |        start2    "
      "     |        end2           |\n");
  fs_print(
      "|          |  |  |        |        |MM-DD HH:MM:SS|  clus  |MM-DD HH:MM:SS|  clus  |MM-DD HH:MM:SS|  "
      "clus  |MM-DD HH:MM:SS|  clus  |\n");
  fs_print(
      "|----------|--|--|--------|--------|--------------|--------|--------------|--------|--------------|---"
      "-----|--------------|--------|\n");
  for (pdp_t& p : g_drivers) {
    if (!slot_used(p)) continue;
    const bool work = is_work_driver(&p);
    // The star marks a work driver, but not when g_fs_adapt is set.
    print_partition_cell(p, work && !g_fs_adapt ? '*' : '|');
    fs_print("|%2u| %c|%8u|%8u", static_cast<uint32_t>(p.cycle), p.error_flag != 0 ? 'X' : 'O',
             static_cast<uint32_t>(p.e_clus), p.current_cluster);
    print_short_time(p.start_time1);
    fs_print("|%8u", p.rev_clus);
    print_short_time(p.end_time1);
    fs_print("|%8u", p.current_cluster);
    // The head of a work driver pushes start_cluster2 along, so the stored time may belong to an
    // earlier cluster.
    if (work && type_is_restored(p.type)) refresh_start_time2(&p);
    print_short_time(p.start_time2);
    fs_print("|%8u", p.start_cluster2);
    print_short_time(p.end_time2);
    fs_print("|%8u|\n", p.end_cluster2);
  }
  print_dashes(130);
}

// Keeps points in rising time order without duplicates, with unused entries 0 at the end.
// Inserting 20 into {10, 30} passes 10, shifts 30 up and gives {10, 20, 30}. When all 64 entries
// are taken, an earlier time pushes out the last one, and a time later than all of them is
// dropped.
void insert_time_point(uint32_t points[CHART_COLUMNS], uint32_t t) {
  if (t == 0) return;
  for (int i = 0; i < CHART_COLUMNS; ++i) {
    const int order = time_cmp(t, points[i]);
    if (points[i] != 0 && order < 0) {
      for (int k = CHART_COLUMNS - 1; k > i; --k) points[k] = points[k - 1];
      points[i] = t;
      return;
    }
    if (order == 0) return;
    if (points[i] == 0) {
      points[i] = t;
      return;
    }
  }
}

int time_position(const uint32_t points[CHART_COLUMNS], uint32_t t) {
  // Zero means no time is set, and it would otherwise match the first unused entry.
  if (t == 0) return NONE;
  for (int i = 0; i < CHART_COLUMNS; ++i) {
    if (points[i] == t) return i;
  }
  return NONE;
}

void print_time_chart() {
  uint32_t points[CHART_COLUMNS] = {};
  // Times of all slots are gathered before a row is drawn, so that a column stands for the same
  // moment in every row.
  for (const pdp_t& p : g_drivers) {
    if (!slot_used(p)) continue;
    insert_time_point(points, p.start_time1);
    insert_time_point(points, p.end_time1);
    insert_time_point(points, p.start_time2);
    insert_time_point(points, p.end_time2);
  }
  fs_print("driver time chart:\n");
  print_dashes(74);
  fs_print("|dev.part | period of time                                                 |\n");
  fs_print("|---------|----------------------------------------------------------------|\n");
  for (const pdp_t& p : g_drivers) {
    if (!slot_used(p)) continue;
    const int a = time_position(points, p.start_time1);
    const int b = time_position(points, p.end_time1);
    const int c = time_position(points, p.start_time2);
    const int d = time_position(points, p.end_time2);
    char row[CHART_COLUMNS + 1];
    for (int j = 0; j < CHART_COLUMNS; ++j) {
      // Columns are ranks of times, not equal spans. With points {10, 20, 30, 40}, section 2 from
      // 10 to 20 and section 1 from 30 to 40, columns 0 and 2 are marked and column 1 stays blank.
      // A period with equal start and end draws nothing.
      row[j] = (a <= j && j < b) || (c <= j && j < d) ? '_' : ' ';
    }
    row[CHART_COLUMNS] = '\0';
    fs_print("|  %2d.%2d  |%s|\n", static_cast<int>(p.dev), static_cast<int>(p.part), row);
  }
  print_dashes(72);
}

void print_section_table() {
  fs_print("driver time sections:\n");
  print_dashes(72);
  fs_print("|dev part |start_clus| end_clus |    start_time     |   end_time        |\n");
  for (pdp_t& p : g_drivers) {
    if (!slot_used(p)) continue;
    // Brings the entry at the head and the section 2 entries up to date, since they lag behind
    // while clusters are written.
    if (is_work_driver(&p) && type_is_restored(p.type)) update_sections(&p);
    fs_print("|---------|----------|----------|-------------------|-------------------|\n");
    const uint32_t rows = section_rows(p);
    for (uint32_t i = 0; i < rows; ++i) {
      const time_section& s = p.sections[i];
      fs_print("|  %2d.%2d  |  %7d |  %7d ", static_cast<int>(p.dev), static_cast<int>(p.part),
               static_cast<int>(s.start_cluster), static_cast<int>(s.end_cluster));
      print_long_time(s.start_time);
      print_long_time(s.end_time);
      // The opposite of section_searchable, except that a start cluster of 0 is an empty entry and
      // not an error.
      const bool wrong = s.start_cluster != 0 &&
                         (s.start_cluster > s.end_cluster || time_cmp(s.start_time, s.end_time) > 0);
      fs_print("|%s\n", wrong ? "  (error)" : "");
    }
  }
  print_dashes(72);
}
}  // namespace

void print_version() {
  fs_print("ZIZO Version %s, Built in %s %s\n", "$Rev: 26265 $", "May 30 2011", "09:00:13");
}

namespace {
// Partitions whose header cannot describe the disk, one line each; nothing
// when every partition is plausible.
void print_suspects() {
  for (const pdp_t& p : g_drivers) {
    // An empty text means the mount found no reason to doubt the header.
    if (slot_used(p) && p.suspect[0] != '\0')
      fs_print("partition %u.%u suspect: %s\n", p.dev, p.part, p.suspect);
  }
}
}  // namespace

// The operation table must come before the chart, because it refreshes start_time2 and the chart
// then places that time in its columns.
void print_status() {
  print_basic_table();
  print_operation_table();
  print_time_chart();
  print_section_table();
  print_suspects();
}
