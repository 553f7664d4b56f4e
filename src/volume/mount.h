// File-system start-up and mount: the driver table, lookups by disk and
// partition, type rings and work drivers, the I/O error report.
#pragma once
#include <cstdint>

#include "qv_host.h"  // unmount_partition
#include "volume/pdp.h"

constexpr int DRIVER_INFO_WORDS = 12;  // record filled by qv_get_driver_info

// The 32 driver slots; a slot is free when its type is FREE_SLOT_TYPE.
extern pdp_t g_drivers[MAX_DRIVERS];
// Adapter mode (set_fs_adapt): a full partition wraps onto itself.
extern int g_fs_adapt;
// Disks counted by the last start-up.
extern int g_disk_num;
// Packed time handed to the last start-up; crash restore closes files with it.
extern uint32_t shutdown_time;
// Per partition type: the partition recording goes to, or nullptr.
extern pdp_t* g_work_driver[PARTITION_TYPES];

// Handle generation: advanced by one at the end of every start-up.
uint32_t fs_generation();

// Type sets: counted as usable at start-up; crash restore and time checks.
bool type_is_counted(int32_t type);
bool type_is_restored(int32_t type);
// True when pdp is the work driver of its type.
bool is_work_driver(const pdp_t* pdp);

// First used slot whose dev and part match, or nullptr.
pdp_t* get_pdp(int disk, int part);
// First free slot, or nullptr after "get_empty_driver failed!!!!!!!!!!!!!".
pdp_t* get_empty_driver();

// Called by the sector layer for every failed transfer (kind IO_KIND_READ
// or IO_KIND_WRITE).
void report_io_error(int disk, uint64_t sector, int kind, uint32_t count = 1);

// Sectors of a disk counted by the last start-up; 0 when unknown.
uint64_t disk_capacity(int disk);

// The volume layer's half of a start-up (system/start_up.cpp holds the
// whole): the disk table from the disk library, the cache, access times,
// every slot free.
void start_volumes(const uint32_t* shutdown);
// Mounted partitions of a counted type without an error flag.
int count_usable_partitions();

// The volume layer's half of a mount (system/mount_partition.cpp holds the
// whole): the table entry, the header into a slot, the collision list, the
// checks of the header's geometry. The slot, and the error flag as the
// header stored it; VOL_MOUNT_FAILED or the table's result.
int mount_volume(int disk, int part, pdp_t** out, uint32_t* stored_flag);

// qv_get_driver_info and unmount_partition with the core's own results
// (VOL_NOT_MOUNTED where no partition is).
int get_driver_info(int disk, int part, uint32_t info[12]);
int free_partition_slot(int disk, int part);

// Chooses the type's work driver and links its ring; CORE_OK, or
// VOL_NOTHING_USABLE without one.
int build_type_chain(int type);
// build_type_chain for every type, then advances the handle generation.
void build_all_chains();

// Controller index of the n-th present disk, or -1.
int disk_to_index(int n);
