// Mounting a partition: both layers (system/mount_partition.cpp).
#pragma once

// qv_fs_mount with the core's own results.
int fs_mount(int disk, int part);
