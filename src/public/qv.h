// Public entry points of the ZIZO file-system core (prefix qv_).
// Hosts include this header, qv_host.h and the record layouts beside them;
// the layers' own headers are not on a host's include path.
//
// A call below that returns a result returns QV_OK or the interface's value
// of a core result (qv_code of the result named here, core_result.h); the
// result itself, with what failed, is qv_last_failure.
#pragma once
#include <cstddef>
#include <cstdint>

#include "adapt/adapt_result.h"
#include "core_result.h"

// ---- Volume layer ----

// Adapter mode: a full partition wraps onto itself; hosts set 1.
void set_fs_adapt(int value);
// Start-up over every discovered disk; mounted receives the usable count.
// QV_OK, or VOL_NOTHING_USABLE when no partition is usable.
int qv_file_sys_init(int* mounted, const uint32_t* shutdown_time);
// Mounts one partition; QV_OK, or VOL_MOUNT_FAILED on any failure.
int qv_fs_mount(int disk, int part);
// Fills the twelve-word driver information record; QV_OK, or
// VOL_NOT_MOUNTED when the partition is not mounted.
int qv_get_driver_info(int disk, int part, uint32_t info[12]);

// Where count sectors of device dev from sector lie unchanged in an open
// file that the core's own reads of them would read (an image file or block
// device, no sector of the range changed in memory): 0 with the descriptor
// (owned by the disk library: use pread or copy_file_range with an offset)
// and the byte offset there; -1 otherwise.
int qv_direct_source(uint32_t dev, uint32_t count, uint64_t sector, int* fd, uint64_t* offset);

// A range of sectors: first .. first + count - 1.
struct qv_sector_range {
  uint64_t first;
  uint64_t count;
};
// Reads count sectors of device dev from sector as the core's own reads see
// them, but fills what it can: every readable sector lands in place, every
// unreadable one is zero-filled and given back in ranges[0 .. *used - 1]
// (adjacent ones joined; the last one stretches over the rest when
// max_ranges run out). The number of unreadable sectors, or -1 for a null
// buffer or no sectors. Any thread may call it.
int qv_read_salvage(uint32_t dev, uint32_t count, uint64_t sector, void* buffer, qv_sector_range* ranges,
                    int max_ranges, int* used);

// Formats partition part of a disk (k sectors per cluster); QV_OK,
// VOL_BAD_ARGUMENT (argument, table or size), VOL_NO_SECTOR, or the
// failing area's error.
int qv_format_driver(int disk, int part, uint32_t sec_pre_clus);

// ---- File layer ----
// Every call gives FILE_BAD_HANDLE for a handle that is not a live record.
// A directory item that cannot be read gives FILE_NO_SECTOR or
// FILE_CLUSTER_OUT_OF_RANGE; a chain step that fails gives the index
// scan's result (SCAN_NOT_FOUND at the end of the chain, FILE_NO_SECTOR,
// FILE_CLUSTER_OUT_OF_RANGE, SCAN_SPECIAL, SCAN_NO_INDEX).

struct file_rec;
// Appends sec_num sectors to a recording open for writing; QV_OK,
// FILE_NOT_WORK_DRIVER, FILE_WRITE_FAILED, FILE_CHAIN_FULL (the file is as
// long as it may get), a directory or index error, or a scan's result
// when no cluster is left.
int qv_file_write(file_rec* handle, const void* buffer, uint32_t sec_num);
// Reads sec_num whole sectors from the current position; past the end of a
// file the buffer is filled with 0xFF. QV_OK, FILE_READ_FAILED,
// FILE_NOTHING_THERE when not positioned, or a chain step's result; a
// failed read leaves the position where it was.
int qv_file_read(file_rec* handle, void* buffer, uint32_t sec_num);
// A piece of a file on its disk: sectors sector .. sector + sectors - 1 of
// device dev (the disk number in the low 16 bits), or, when sector is
// QV_RUN_FILL, sectors past the end of the file that read as 0xFF bytes.
struct qv_run {
  uint32_t dev;
  uint64_t sector;
  uint32_t sectors;
};
constexpr uint64_t QV_RUN_FILL = UINT64_MAX;
// Where the next sec_num sectors qv_file_read would read lie on the disk,
// in file order, adjacent pieces joined; the record moves past them as if
// they were read. QV_OK with *used runs; FILE_READ_FAILED when they need
// more than max_runs runs, or a chain step's result, and the record stays
// where it was.
int qv_file_map(file_rec* handle, uint32_t sec_num, qv_run* runs, int max_runs, int* used);
// Opens a record (mode read) on the file whose first cluster is clus;
// FILE_NOTHING_THERE when clus is not a first cluster or the partition is
// unknown, FILE_BAD_HANDLE when the record is not open for reading.
int qv_file_goto_clus(file_rec* handle, int disk, int part, uint32_t clus);
// Positions at a sector offset from the start of the file; QV_OK,
// FILE_OUT_OF_RANGE beyond its end or its chain, FILE_NOTHING_THERE when not
// positioned.
int qv_file_seek(file_rec* handle, uint32_t sector_pos);
// Sector position from the start of the file (0 when not positioned);
// position may be null. QV_OK or FILE_BAD_HANDLE.
int qv_file_tell(file_rec* handle, uint32_t* position);
// Frees the record (finishing a recording open for writing); stale handles
// are accepted, free records give FILE_BAD_HANDLE.
int qv_file_close(file_rec* handle);

// ---- Path adapter ----
// Streams and find handles are file records of the file layer (file_rec).

// Opens a virtual path (/mnt/ide<letter><part>/...); mode "rb" reads, any
// other mode writes. nullptr when the path does not open.
file_rec* qv_fopen(const char* path, const char* mode);
// Whole items transferred (bytes / size).
size_t qv_fread(void* buffer, size_t size, size_t count, file_rec* handle);
// Where the next bytes (at most n) of a recording stream lie on its disk:
// the bytes mapped (a whole number of sectors, at most as many as
// max_runs runs hold; 0 when nothing can be mapped from here), with the
// stream moved past them as qv_fread would have moved it. Recordings open
// for reading at a sector boundary only; read anything else with qv_fread.
size_t qv_fmap(file_rec* handle, size_t n, qv_run* runs, int max_runs, int* used);
size_t qv_fwrite(const void* buffer, size_t size, size_t count, file_rec* handle);
// whence 0 start of the stream data, 1 current position, 2 end; ADAPT_OK or
// ADAPT_FAILED (flush and close too; close of a handle that never was a
// record gives ADAPT_OK).
// On a summary stream open for reading, offset is a cluster number and the
// result is the new position.
int qv_fseek(file_rec* handle, long offset, int whence);
int qv_fflush(file_rec* handle);
int qv_fclose(file_rec* handle);

// Listings: pattern /mnt/ide<letter><part>/* lists days,
// /mnt/ide<letter><part>/YYYY-MM-DD/CCC/* the recordings of a channel on a
// day. result receives one 128-byte record (adapt/find_result_layout.h).
// qv_findfirst: a handle, or -1; qv_findnext, qv_findclose: ADAPT_OK or
// ADAPT_FAILED (findnext also at the end of the listing).
intptr_t qv_findfirst(const char* pattern, void* result);
int qv_findnext(intptr_t handle, void* result);
int qv_findclose(intptr_t handle);

// Whether a recording cannot be what its directory items claim (its
// partition's geometry does not fit the disk, or its totals contradict its
// links): SUSPECT_FOUND, with the reason in reason (always NUL-terminated
// when size > 0), SUSPECT_NONE, or SUSPECT_NO_SUCH for what is not a
// recording. qv_findsuspect asks about the
// recording a listing handle returned last, qv_fsuspect about an open
// recording stream. A suspect recording still reads; a copy of it is not
// to be taken as clean.
constexpr size_t SUSPECT_REASON_BYTES = 224;
int qv_findsuspect(intptr_t handle, char* reason, size_t size);
int qv_fsuspect(file_rec* stream, char* reason, size_t size);
// The same for a mounted partition (its header against its table entry,
// the disk's capacity and the layout of its size); SUSPECT_NO_SUCH when the
// partition is not mounted.
int qv_partition_suspect(int disk, int part, char* reason, size_t size);
// Whether a time section of a mounted partition holds clusters but has
// times the time search cannot use (a start time that is no date, or one
// after its end): its recordings reach no listing and no search.
// SUSPECT_FOUND with what is wrong in reason (always NUL-terminated when
// size > 0), SUSPECT_NONE, or SUSPECT_NO_SUCH when not mounted.
int qv_damaged_section(int disk, int part, char* reason, size_t size);
// Recordings of a mounted partition whose start time is no date (a damaged
// first item): they fit no day and are left out of every listing. Walks
// the partition's file starts; -1 when the partition is not mounted.
int qv_count_bad_start_times(int disk, int part);

// ---- Recordings that no listing reaches ----

// Clusters first..last of a partition, both included.
struct qv_cluster_run {
  uint32_t first;
  uint32_t last;
};

enum qv_completeness {
  QV_WHOLE = 0,      // from the file's first cluster to its closed (or open) end
  QV_HEAD_LOST = 1,  // its first clusters were reused
  QV_TAIL_LOST = 2,  // its chain runs into a reused cluster
  QV_PARTIAL = 3,    // both
};

enum qv_recover_reason {
  QV_GAP_BEHIND_HEAD = 0,       // beyond the write head, outside section 2
  QV_CLEARED_BY_RESTORE = 1,    // in the section 2 that crash restore cleared at mount
  QV_INDEX_LOST = 2,            // inside a section, but its index byte marks no file start
  QV_HEAD_OVERWRITTEN = 3,      // its first cluster now belongs to another file
  QV_START_NOT_A_DATE = 4,      // inside a section, but its start time is no date: the listing leaves it out
  QV_SECTION_DAMAGED = 5,       // in a time section whose times the search cannot use (damaged header)
  QV_OUT_OF_TIME_ORDER = 6,     // in a section whose items are out of time order, and no listing shows it
  QV_DIRECTORY_UNREADABLE = 7,  // the rest of a chain a directory sector that cannot be read cuts
};

enum qv_dir_copy {
  QV_FIRST_COPY = 1,   // every item from the directory area's first copy
  QV_SECOND_COPY = 2,  // every item from the second copy
  QV_BOTH_COPIES = 3,  // some items from each
};

// One recovered recording. Its bytes are the data sectors of its clusters
// in chain order, all of each cluster but the last, of which tail_sectors
// are taken; the first head_skip of these sectors (what is left of the
// file's summary header) are left out.
struct qv_recovered {
  uint32_t channel;      // 0-based
  uint32_t record_type;  // 0 R, 1 A, 2 M, 3 C, 4 H
  uint32_t media;        // 2 video, 0 picture
  uint32_t repeat;
  uint32_t start_time;  // packed times from the surviving items
  uint32_t end_time;
  uint32_t first_cluster;       // first surviving cluster
  uint32_t file_first_cluster;  // the file's own first cluster, as its items name it
  uint32_t first_item_num;      // position of first_cluster in the file
  uint32_t cluster_count;
  uint32_t cluster_sectors;
  uint32_t head_skip;
  uint32_t tail_sectors;
  uint64_t stream_offset;  // bytes of the file's stream before the first byte here
  uint64_t bytes;
  int completeness;  // qv_completeness
  int reason;        // qv_recover_reason
  int dir_copy;      // qv_dir_copy
};

// Called once per recording in start-time order; runs is valid during the
// call only.
using qv_recover_visit = void (*)(const qv_recovered* recording, const qv_cluster_run* runs,
                                  uint32_t run_count, void* context);
// Scans a mounted partition's directory items read-only. QV_OK;
// FILE_NOTHING_THERE when the partition is not mounted;
// FILE_CLUSTER_OUT_OF_RANGE when its geometry is unusable.
int qv_recover_scan(int disk, int part, qv_recover_visit visit, void* context);
// Reads count data sectors of a cluster from sector offset first. QV_OK;
// FILE_CLUSTER_OUT_OF_RANGE when the range lies outside the cluster or the
// partition's data clusters; FILE_NOTHING_THERE not mounted;
// FILE_READ_FAILED.
int qv_recover_read(int disk, int part, uint32_t cluster, uint32_t first, uint32_t count, void* buffer);
