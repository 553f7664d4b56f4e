// Formatting a partition lays out every area of both layers: the header,
// collision sector and user-data ring of the volume layer, the directory and
// index areas of the file layer; init gives a disk one such partition.
#include "qv_host.h"

#include <cstring>

#include "common/core_failure.h"
#include "common/le.h"
#include "common/print.h"
#include "sektal.h"
#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "file/index.h"
#include "file/ud_item_layout.h"
#include "file/userdata.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/mount.h"
#include "volume/partition_header_layout.h"
#include "volume/pdp.h"
#include "system/mount_partition.h"
#include "volume/ptable.h"

namespace ph = partition_header;

namespace {

// Computes where each area of a partition lies, writes those areas to disk, and can turn a whole
// disk into one such partition. compute_format_layout does the arithmetic without touching the
// disk; format_driver feeds it the size from the partition table, then writes header, user-data
// ring, collision sector, directories and index in that order and syncs. init_whole_disk writes a
// new table first, because format_driver reads start and size back from it, and mounts last. The
// inner functions pass core results around; the two entry points at the end clear the thread's
// failure and convert the result.
constexpr uint32_t CLUSTER_ROUNDING = 49152;
constexpr uint32_t AREA_ALIGN = 256;
constexpr uint32_t COLLISION_SECTOR = 38;
constexpr uint32_t UD_SECTORS = ud_item_layout::FORMAT_ITEM_TOTAL * ud_item_layout::SIZE / SECTOR_BYTES;
constexpr uint32_t PLAYER_AFTER = UD_SECTORS;  // player area follows the user-data area
constexpr uint32_t PLAYER_SIZE = 4096;
constexpr uint32_t LOG_AFTER = UD_SECTORS + PLAYER_SIZE;
constexpr uint32_t LOG_SIZE = 16384;
constexpr uint64_t MAX_RESERVED_SECTORS = 262144;

// Works for an m that is no power of two, such as 49152: 100000 clusters become 147456, three
// times 49152. Zero stays zero; m must not be 0.
uint64_t round_up(uint64_t v, uint64_t m) { return (v + m - 1) / m * m; }

// k & (k - 1) drops the lowest set bit, so 4096 gives 0 and passes while 6 gives 4 and fails. Zero
// would pass the bit test and is excluded by itself, since callers divide by k.
bool power_of_two(uint32_t k) { return k != 0 && (k & (k - 1)) == 0; }

// Header of a freshly formatted partition; every other byte stays 0.
void fill_header(uint8_t* s, const format_layout& l, int disk, uint32_t k) {
  // The caller must have zeroed the sector, as only the fields below are written. Area offsets are
  // sectors relative to the partition's start, not to the disk.
  put_u32(s, ph::STATUS, ph::STATUS_CLOSED);
  put_u32(s, ph::CURRENT_CLUSTER, 0);
  put_u32(s, ph::SECTOR_SIZE, SECTOR_BYTES);
  put_u32(s, ph::SEC_PRE_CLUS, k);
  put_u32(s, ph::REV_CLUS, l.rev_clus);
  put_u32(s, ph::INDEX_OFF, l.index_off);
  put_u32(s, ph::TEMP_OFF, ph::HEADER_SECTOR);
  put_u32(s, ph::DIR_OFF, l.dir_off);
  put_u32(s, ph::DATA_OFF, l.data_off);
  put_u32(s, ph::TOTAL_CLUS, l.total_clus);
  put_u32(s, ph::SECOND_DIR, l.second_dir);
  put_u32(s, ph::DEV, static_cast<uint32_t>(disk));
  put_u32(s, ph::COLLISION_OFF, COLLISION_SECTOR);
  put_u32(s, ph::COLLISION_COUNT, 0);
  put_i32(s, ph::CURRENT_SECTION, 0);
  put_u32(s, ph::UD_OFF, l.data_off);
  put_u32(s, ph::UD_ITEM_SIZE, ud_item_layout::SIZE);
  put_u32(s, ph::UD_ITEM_TOTAL, ud_item_layout::FORMAT_ITEM_TOTAL);
  put_u32(s, ph::UD_FIRST_ITEM, 1);
  put_u32(s, ph::UD_LAST_ITEM, 1);
  put_u32(s, ph::PLAYER_OFF, l.player_off);
  put_u32(s, ph::PLAYER_SIZE, l.player_size);
  put_u32(s, ph::LOG_OFF, l.log_off);
  put_u32(s, ph::LOG_SIZE, l.log_size);
  put_u32(s, ph::MAGIC, ph::MAGIC_VALUE);
}

// Zeroes the user-data area through a record holding just its geometry.
void clear_user_data_area(int disk, uint64_t start, const format_layout& l, uint32_t k) {
  // A temporary record is used because the new geometry belongs to no mounted partition yet; a
  // slot that is still mounted describes the old layout.
  pdp_t area{};
  area.dev = static_cast<uint32_t>(disk);
  area.start_sector = start;
  area.sector_size = SECTOR_BYTES;
  area.sec_pre_clus = k;
  area.rev_clus = l.rev_clus;
  area.data_off = l.data_off;
  area.ud_off = l.data_off;
  area.ud_item_size = ud_item_layout::SIZE;
  area.ud_item_total = ud_item_layout::FORMAT_ITEM_TOTAL;
  init_ud_area(&area);
}

}  // namespace

bool compute_format_layout(uint64_t size, uint32_t k, format_layout* out) {
  // The order matters: k is checked before it divides size. On failure *out is left untouched.
  if (size == 0 || !power_of_two(k) || size / k > 0xFFFFFFFFull) return false;
  format_layout l{};
  l.clusters = static_cast<uint32_t>(size / k);
  uint64_t n = round_up(l.clusters, CLUSTER_ROUNDING);
  // One directory sector covers 16 clusters and one index sector 512. For 100000 clusters, rounded
  // to 147456, that is 9216 sectors for each directory copy and 288 for the index.
  uint64_t dir_size = (n + 15) / 16;
  uint64_t index_size = (n + 511) / 512;
  uint64_t second_dir = round_up(dir_item_layout::FIRST_DIR_START_SEC + dir_size, AREA_ALIGN);
  uint64_t index_off = round_up(second_dir + dir_size, AREA_ALIGN);
  uint64_t data_off = round_up(index_off + index_size, AREA_ALIGN);
  // The system areas must leave at least one cluster of data.
  if (data_off + k > size) return false;
  // Close to the 32-bit limit the rounded count no longer fits and is stored as 0; the area sizes
  // come from the 64-bit n and stay right.
  l.rounded_clusters = static_cast<uint32_t>(n > 0xFFFFFFFFull ? 0 : n);
  l.dir_size = static_cast<uint32_t>(dir_size);
  l.index_size = static_cast<uint32_t>(index_size);
  l.dir_off = dir_item_layout::FIRST_DIR_START_SEC;
  l.second_dir = static_cast<uint32_t>(second_dir);
  l.index_off = static_cast<uint32_t>(index_off);
  l.data_off = static_cast<uint32_t>(data_off);
  // A fiftieth of the partition is reserved, capped at 262144 sectors, which is reached at
  // 13107200 sectors. With 4096 sectors per cluster the cap gives 64 reserved clusters.
  uint64_t reserved = size / 50 < MAX_RESERVED_SECTORS ? size / 50 : MAX_RESERVED_SECTORS;
  l.rev_clus = static_cast<uint32_t>(reserved / k);
  // Counted from data_off, so the reserved clusters are included; a remainder smaller than one
  // cluster stays unused. The check above keeps the subtraction from wrapping.
  l.total_clus = static_cast<uint32_t>((size - data_off) / k);
  uint64_t reserved_sectors = static_cast<uint64_t>(l.rev_clus) * k;
  // The ring, player and log areas lie one after another inside the reserved clusters. An area
  // that would fill them exactly is left out too, and its offset and size stay 0.
  if (reserved_sectors > PLAYER_AFTER + PLAYER_SIZE) {
    l.player_off = l.data_off + PLAYER_AFTER;
    l.player_size = PLAYER_SIZE;
  }
  if (reserved_sectors > LOG_AFTER + LOG_SIZE) {
    l.log_off = l.data_off + LOG_AFTER;
    l.log_size = LOG_SIZE;
  }
  *out = l;
  return true;
}

namespace {

int format_driver(int disk, int part, uint32_t k) {
  fs_print("qv_format_driver(disk_no = %d, part = %d, sector_per_clus = %d)\n", disk, part,
           static_cast<int>(k));
  if (disk < 0 || disk >= SEKTAL_MAX_DISKS || part < 0 || part >= PARTITIONS_PER_DISK || !power_of_two(k)) {
    fs_print("qv_format_driver bad parameter\n");
    return VOL_BAD_ARGUMENT;
  }
  wake_disk(disk);
  partition_pair table[PARTITIONS_PER_DISK];
  if (read_partition_table(disk, table) != CORE_OK) {
    fs_print("qv_format_driver read partition failed\n");
    return VOL_BAD_ARGUMENT;
  }
  const uint64_t start = table[part].start;
  format_layout l;
  if (!compute_format_layout(table[part].size, k, &l)) {
    fs_print("qv_format_driver bad size of partition, %d\n",
             static_cast<int>(static_cast<uint32_t>(table[part].size)));
    return VOL_BAD_ARGUMENT;
  }
  // Keep the old index in the partition's last cluster.
  if (get_pdp(disk, part)) copy_index(static_cast<uint32_t>(disk), static_cast<uint32_t>(part), 1);

  const uint32_t dev = static_cast<uint32_t>(disk);
  // Cached copies of the old file system must not be written back over the new one.
  sync_disk(dev);
  invalidate_blocks(dev, start, table[part].size);
  buffer_head* header = read_block(dev, start + ph::HEADER_SECTOR);
  if (!header) return VOL_NO_SECTOR;
  std::memset(header->data, 0, SECTOR_BYTES);
  fill_header(header->data, l, disk, k);
  clear_user_data_area(disk, start, l, k);
  header->dirt = 1;
  int written = write_block(header);
  // Released before the result is checked, so the failing path gives the block back as well.
  release_block(header);
  if (written != CORE_OK) {
    fs_print("qv_format_driver header write failed, %d\n", qv_code(written));
    return written;
  }

  buffer_head* collision = read_block(dev, start + COLLISION_SECTOR);
  if (!collision) return VOL_NO_SECTOR;
  std::memset(collision->data, 0, SECTOR_BYTES);
  // Only marked dirty here, unlike the header, which is written at once; the sync at the end
  // covers this sector.
  collision->dirt = 1;
  release_block(collision);

  int e = init_dir_area(dev, start + dir_item_layout::FIRST_DIR_START_SEC, start + l.second_dir, l.rev_clus,
                        l.dir_size);
  if (e != CORE_OK) {
    fs_print(
        "Error %d : init_dir_area(disk_no, start_sector + FIRST_DIR_START_SEC, start_sector + "
        "second_dir, rev_clus, dir_size)\n",
        qv_code(e));
    return e;
  }
  e = init_index_area(dev, start + l.index_off, l.rev_clus, l.index_size);
  if (e != CORE_OK) {
    fs_print("Error %d : init_index_area(disk_no, start_sector + index_offset, rev_clus, index_size)\n",
             qv_code(e));
    return e;
  }
  int synced = sync_disk(dev);
  if (synced != CORE_OK) fs_print("qv_format_driver sync failed, %d\n", qv_code(synced));
  return synced;
}

int init_whole_disk(int disk) {
  for (int part = 0; part < PARTITIONS_PER_DISK; ++part) free_partition_slot(disk, part);
  uint8_t info[SEKTAL_DISK_TABLE_SIZE];
  ide_getinfo64(info);
  partition_pair table[PARTITIONS_PER_DISK] = {};
  if (disk >= 0 && disk < SEKTAL_MAX_DISKS) {
    // Only the size of entry 0 is set; the other three stay 0, meaning no partition. The range
    // check keeps a bad disk number from indexing outside info.
    table[0].size = get_u64(info, disk_table::CAPACITY + 8 * disk);
  }
  int result = write_partitions(disk, table);
  if (result != CORE_OK) {
    fs_print("init_disk write_partitions failed, %d\n", qv_code(result));
    return result;
  }
  // Calls the inner function because its result is converted once, by init_disk. An interface
  // value such as 4 is no core result, and qv_code would turn it into -1.
  result = format_driver(disk, 0, DEFAULT_SEC_PRE_CLUS);
  if (result != CORE_OK) return result;
  if (fs_mount(disk, 0) != CORE_OK) {
    fs_print("init_disk mount failed\n");
    return VOL_NOTHING_USABLE;
  }
  return CORE_OK;
}

}  // namespace

int qv_format_driver(int disk, int part, uint32_t k) {
  clear_failure();
  return qv_answer(format_driver(disk, part, k));
}

int init_disk(int disk) {
  clear_failure();
  return qv_answer(init_whole_disk(disk));
}
