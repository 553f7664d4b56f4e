// Mounting a partition, which joins the layers: the volume layer reads the
// header into a slot, the read test of the system areas hands the sectors it
// reads to the file layer's copies (index mirror, directory memo), then the
// error flag, crash restore of a partition left open and the time sections.
#include "system/mount_partition.h"

#include "common/core_failure.h"
#include "common/print.h"
#include "file/dir_memo.h"
#include "file/index_mirror.h"
#include "file/restore.h"
#include "file/userdata.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/mount.h"
#include "volume/partition_header_layout.h"
#include "volume/sections.h"

namespace ph = partition_header;

namespace {

// The read test reads the system areas in 1 MiB requests; only where one
// fails are its 16-sector steps read again, so that the first failing step
// is the one reported, as with 16-sector steps throughout.
constexpr uint64_t READ_TEST_SECTORS = 2048;
alignas(512) uint8_t g_read_test_area[READ_TEST_SECTORS * SECTOR_BYTES];

// Reads [off, off + count) of the partition into the read test's area: one
// large request, and only where it fails its 16-sector steps; false at the
// first step that fails.
bool read_test_request(const pdp_t* p, uint64_t off, uint64_t count) {
  const uint64_t first = p->start_sector + off;
  if (try_read_sectors(p->dev, static_cast<uint16_t>(count), first, g_read_test_area) == CORE_OK) return true;
  for (uint64_t step = 0; step < count; step += TRANSFER_SECTORS) {
    if (read_sectors(p->dev, TRANSFER_SECTORS, first + step, g_read_test_area + step * SECTOR_BYTES) !=
        CORE_OK)
      return false;
  }
  return true;
}

// Reads every sector of the system areas (up to the 16-sector step that
// holds the last one) and hands what it reads to the memory copies: the index
// area's bytes, and the directory sectors of file starts. The index area is
// read first (unreported), so that its bytes tell which directory sectors
// those are when the test passes them; the test then reads the rest from the
// start, taking up at the index area where that first read failed, so that
// what it finds is as with one pass in order. 0, or ERROR_FLAG_IO at the
// first failing step.
uint32_t system_area_read_test(const pdp_t* p) {
  const uint64_t end = (uint64_t{p->data_off} + TRANSFER_SECTORS - 1) / TRANSFER_SECTORS * TRANSFER_SECTORS;
  const uint64_t index_from = uint64_t{p->index_off} / TRANSFER_SECTORS * TRANSFER_SECTORS;
  uint64_t index_to = index_from;  // [index_from, index_to) read already
  dir_memo_begin_take(p);
  if (index_mirror_begin_area(p)) {
    while (index_to < end) {
      const uint64_t count = end - index_to < READ_TEST_SECTORS ? end - index_to : READ_TEST_SECTORS;
      if (try_read_sectors(p->dev, static_cast<uint16_t>(count), p->start_sector + index_to,
                           g_read_test_area) != CORE_OK)
        break;
      index_mirror_take_area(p, p->start_sector + index_to, count, g_read_test_area);
      index_to += count;
    }
  }
  for (uint64_t off = 0; off < end;) {
    if (off == index_from && index_to > index_from) {
      off = index_to;
      continue;
    }
    uint64_t count = end - off < READ_TEST_SECTORS ? end - off : READ_TEST_SECTORS;
    if (off < index_from && index_from - off < count) count = index_from - off;
    if (!read_test_request(p, off, count)) return ERROR_FLAG_IO;
    index_mirror_take_area(p, p->start_sector + off, count, g_read_test_area);
    dir_memo_take_area(p, p->start_sector + off, count, g_read_test_area);
    off += count;
  }
  return 0;
}

}  // namespace

int fs_mount(int disk, int part) {
  pdp_t* p = nullptr;
  uint32_t old_flag = 0;
  if (const int rc = mount_volume(disk, part, &p, &old_flag); rc != CORE_OK) return rc;
  const uint32_t new_flag = system_area_read_test(p);
  p->error_flag = new_flag;
  if (old_flag != new_flag) {
    fs_print("qv_fs_mount, old error flag %d, new error flag %d.\n", static_cast<int>(old_flag),
             static_cast<int>(new_flag));
    save_pdp(p);
  }
  if (p->type < 0 || p->type >= PARTITION_TYPES) p->type = 0;
  if (p->status != ph::STATUS_CLOSED && type_is_restored(p->type)) {
    p->restored_at_mount = 1;
    p->restore_result = restore_fs41(p);
    restore_ud_area(p);
    save_pdp(p);
  }
  build_sections(p);
  return CORE_OK;
}

int qv_fs_mount(int disk, int part) {
  clear_failure();
  const int rc = fs_mount(disk, part);
  if (rc != CORE_OK) note_failed_partition(disk, part);
  return qv_answer_as(rc, VOL_MOUNT_FAILED);
}
