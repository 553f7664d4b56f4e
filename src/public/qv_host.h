// What hosts need of the core beyond qv.h: the partition table, the hooks,
// which partitions are mounted, what is left of a stream, format and init.
// The core's own headers include this one for the same declarations.
#pragma once
#include <cstdint>

#include "core_result.h"

struct file_rec;

// ---- Partition table ----

constexpr int PARTITIONS_PER_DISK = 4;

struct partition_pair {
  uint64_t start;  // first sector of the partition
  uint64_t size;   // sectors; 0 means no partition
};

// Sector cache ready for reads, without a start-up: for
// a host that only reads partition tables.
void start_sector_layer();
// QV_OK, VOL_TABLE_INVALID when the table is not good, VOL_TABLE_UNREADABLE
// when sector 30 cannot be read.
int read_partitions(int disk, partition_pair table[PARTITIONS_PER_DISK]);

// Sectors of a disk's system areas (header, collision list, index, directory
// copies) that could not be read since their partition was mounted, one line
// each, saying what they hold ("directory items of clusters 80-95 of
// partition 0.0 cannot be read (sector 192)"): the index-th line of the
// partition (every partition when part is -1) into text, cut to size; the
// number of lines.
int qv_unreadable_system_notes(int disk, int part, int index, char* text, size_t size);

// ---- Hooks ----

// wake(disk) before a transfer to an idle disk; lock and unlock around
// every entry point that reaches the tables.
struct fs_hooks {
  int (*wake)(int disk);
  void (*lock)();
  void (*unlock)();
};
void set_fs_hooks(const fs_hooks* hooks);

// ---- Mounted partitions and listings ----

// Channel folders run from 001 to 064; 000 means any channel.
constexpr unsigned MAX_CHANNEL_FOLDER = 64;

bool qv_partition_mounted(int disk, int part);
// What an examiner's report states of a mounted partition.
struct partition_facts {
  bool wrapped;            // the ring has gone round: older recordings lie behind the head
  uint32_t error_flag;     // 0 healthy
  bool restored_at_mount;  // left open by the recorder: crash restore ran at this mount
  int restore_result;      // 0, or the error that ended the restore early
  // The older section the restore gave up (clusters first..last), 0 when none.
  uint32_t dropped_first, dropped_last;
};
// false when the partition is not mounted.
bool qv_partition_facts(int disk, int part, partition_facts* out);
// Sectors from a mounted partition's start to its data area: the partition
// header, the directory copies and the index area all lie there. 0 when
// the partition is not mounted.
uint64_t qv_partition_system_sectors(int disk, int part);
// The partition named by the first "/ide<letter><part>" of a path is mounted.
bool qv_path_partition_mounted(const char* path);
// A listing pattern lists days (/mnt/ide<letter><part>/*) rather than the
// recordings of a channel on a day; qv_findfirst tells them apart the same way.
bool qv_lists_days(const char* pattern);

// ---- Streams ----

// Bytes a stream of qv_fopen still holds from its position: what a host
// reads to the end to tell that end from a read error.
uint64_t qv_stream_bytes_left(const file_rec* stream);

// ---- Format and init ----

constexpr uint32_t DEFAULT_SEC_PRE_CLUS = 4096;  // 2 MiB clusters

// Layout of a formatted partition of size sectors with k sectors per cluster.
struct format_layout {
  uint32_t clusters;
  uint32_t rounded_clusters;  // clusters rounded up to a multiple of 49152
  uint32_t dir_size;
  uint32_t index_size;
  uint32_t dir_off;
  uint32_t second_dir;
  uint32_t index_off;
  uint32_t data_off;
  uint32_t rev_clus;
  uint32_t total_clus;
  uint32_t player_off;  // 0 when the reserved space has no room
  uint32_t player_size;
  uint32_t log_off;
  uint32_t log_size;
};
// false when size is 0, k is not a power of two or the clusters exceed 32 bits.
bool compute_format_layout(uint64_t size, uint32_t k, format_layout* out);

// One partition over the whole disk, formatted and mounted; QV_OK, the
// table write's or the format's error, or VOL_NOTHING_USABLE when the new
// partition does not mount.
int init_disk(int disk);
// Frees the partition's slot without saving; QV_OK, or VOL_MOUNT_FAILED
// when not mounted.
int unmount_partition(int disk, int part);
