// Results of the volume layer (sector transfers, partition table, start-up,
// mount, sections, format). The values are part of the interface.
#pragma once

constexpr int VOL_OK = 0;
constexpr int VOL_BAD_ARGUMENT = 1;  // also: the partition is not mounted, the table is not good
constexpr int VOL_WRITE_FAILED = 1;
constexpr int VOL_READ_FAILED = 2;
constexpr int VOL_NO_SECTOR = 4;  // the sector could not be obtained (read failed)
constexpr int VOL_DEVICE_FAILED = 5;
constexpr int VOL_NOTHING_USABLE = 7;    // no partition usable, or a new one does not mount
constexpr int VOL_PARTITION_ERROR = 15;  // the partition's error flag is set
constexpr int VOL_MOUNT_FAILED = -1;     // mount and unmount
