/*
 * Builds small formatted disks in memory, reads their headers back and puts the core's global
 * state back to empty between tests. image_drives takes such disks further: it saves them as files
 * and opens them through the disk library until it is destroyed.
 */
#include "mount_fixture.h"

#include <cstdlib>

#include "core/disk_access.h"
#include "file/dir_memo.h"
#include "file/index_mirror.h"
#include "sektal.h"
#include "volume/cache.h"
#include "volume/mount.h"
#include "volume/partition_header_layout.h"

sparse_disk make_test_disk(int partitions, uint32_t dev) {
  sparse_disk disk;
  disk.capacity = TEST_PART_SECTORS * static_cast<uint64_t>(partitions < 1 ? 1 : partitions);
  std::vector<volume_entry> entries;
  // Partition 2 starts at sector 200000, the same product test_header() uses to find it again.
  for (int i = 0; i < partitions; ++i) entries.push_back({TEST_PART_SECTORS * i, TEST_PART_SECTORS});
  write_disk_label(disk, entries);
  for (const volume_entry& e : entries) {
    pdp_t header = formatted_header(e.start, e.size, TEST_SEC_PRE_CLUS, dev);
    write_header(disk, header);
  }
  return disk;
}

pdp_t test_header(const sparse_disk& disk, int part) {
  pdp_t p{};
  const uint64_t start = TEST_PART_SECTORS * part;
  const uint8_t* s = disk.find(start + partition_header::HEADER_SECTOR);
  if (s != nullptr) pdp_from_header(&p, s);
  // Set here rather than taken from the header bytes. If the disk holds no such sector, every
  // other field stays zero.
  p.start_sector = start;
  return p;
}

void reset_core_state() {
  init_buffers();
  for (pdp_t& p : g_drivers) {
    p.type = FREE_SLOT_TYPE;
    p.prev_driver = nullptr;
    p.next_driver = nullptr;
  }
  for (pdp_t*& w : g_work_driver) w = nullptr;
  // Slots filled by hand are never mounted, so nothing else drops the memory
  // copies an earlier case left of its index and directory sectors.
  index_mirror_forget_all();
  dir_memo_forget_all();
}

image_drives::image_drives(const std::vector<sparse_disk>& disks) : count_(disks.size()) {
  for (size_t i = 0; i < disks.size(); ++i) save_image(disks[i], path(i));
  std::vector<std::string> paths;
  for (size_t i = 0; i < count_; ++i) paths.push_back(path(i));
  // The files must exist and be chosen before the drives are opened.
  choose_drives(paths);
  open_drives();
}

image_drives::~image_drives() {
  // dir_ is destroyed after this body, so the library is closed before the folder object goes.
  ide_close();
  forget_disk_choices();
}
