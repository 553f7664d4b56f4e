#include "core/image_plan.h"

#include <algorithm>

#include "core/dest_tree.h"
#include "core/wall_time.h"
#include "qv.h"
#include "qv_host.h"

namespace {
constexpr uint64_t SECTOR = 512;
constexpr int MAX_RUNS = 256;

// A stretch not yet planned: the parts of [pos, pos + size) that `planned`
// does not hold, which then holds them.
void take(rescue_map& planned, uint64_t pos, uint64_t size, std::vector<byte_run>* pass) {
  for (const byte_run& r : planned.not_finished(pos, size)) {
    pass->push_back(r);
    planned.set(r.pos, r.size, rescue_status::finished);
  }
}

int64_t start_of(const recording_entry& e) {
  const civil_time t{e.start_year, e.start_month, e.start_day, e.start_hour, e.start_minute, e.start_second};
  int64_t seconds = 0;
  return wall_time_of(t, &seconds) ? seconds : 0;
}
}  // namespace

std::vector<byte_run> recording_byte_runs(const recording_entry& entry) {
  std::vector<byte_run> out;
  file_rec* stream = qv_fopen(source_path_for(entry).c_str(), "rb");
  if (!stream) return out;
  qv_run runs[MAX_RUNS];
  for (;;) {
    int used = 0;
    if (qv_fmap(stream, size_t{1} << 30, runs, MAX_RUNS, &used) == 0 || used <= 0) break;
    for (int i = 0; i < used; ++i) {
      if (runs[i].sector == QV_RUN_FILL) continue;
      const byte_run r{runs[i].sector * SECTOR, uint64_t{runs[i].sectors} * SECTOR};
      if (!out.empty() && out.back().pos + out.back().size == r.pos)
        out.back().size += r.size;
      else
        out.push_back(r);
    }
  }
  qv_fclose(stream);
  return out;
}

image_plan plan_disk_image(int disk, uint64_t disk_bytes, const std::vector<recording_entry>& first,
                           const std::vector<recording_entry>& all) {
  image_plan plan;
  rescue_map planned(disk_bytes);

  // Pass 1: everything before the first partition (the table), then each
  // partition's system areas; a partition that did not mount gets the
  // areas a format of its size would lay out.
  partition_pair table[PARTITIONS_PER_DISK]{};
  const bool have_table = read_partitions(disk, table) == 0;
  uint64_t first_start = disk_bytes / SECTOR;
  if (have_table)
    for (const partition_pair& p : table)
      if (p.size) first_start = std::min<uint64_t>(first_start, p.start);
  take(planned, 0, std::max<uint64_t>(first_start, 64) * SECTOR, &plan.passes[0]);
  if (have_table)
    for (int part = 0; part < PARTITIONS_PER_DISK; ++part) {
      if (!table[part].size) continue;
      uint64_t system = qv_partition_system_sectors(disk, part);
      format_layout layout{};
      if (system == 0 && compute_format_layout(table[part].size, DEFAULT_SEC_PRE_CLUS, &layout))
        system = layout.data_off;
      take(planned, uint64_t{table[part].start} * SECTOR,
           std::min<uint64_t>(system, table[part].size) * SECTOR, &plan.passes[0]);
    }

  // Pass 2: the recordings asked for, in ascending disk order.
  std::vector<byte_run> wanted;
  for (const recording_entry& e : first)
    for (const byte_run& r : recording_byte_runs(e)) wanted.push_back(r);
  std::sort(wanted.begin(), wanted.end(), [](const byte_run& a, const byte_run& b) { return a.pos < b.pos; });
  for (const byte_run& r : wanted) take(planned, r.pos, r.size, &plan.passes[1]);

  // Pass 3: every other recording, newest first, each in stream order.
  std::vector<const recording_entry*> newest(all.size());
  for (size_t i = 0; i < all.size(); ++i) newest[i] = &all[i];
  std::stable_sort(newest.begin(), newest.end(), [](const recording_entry* a, const recording_entry* b) {
    return start_of(*a) > start_of(*b);
  });
  for (const recording_entry* e : newest)
    for (const byte_run& r : recording_byte_runs(*e)) take(planned, r.pos, r.size, &plan.passes[2]);

  // Pass 4: the rest, ascending.
  take(planned, 0, disk_bytes, &plan.passes[3]);
  return plan;
}
