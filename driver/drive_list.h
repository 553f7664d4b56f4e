// The drive list: physical drive p is entry p.
#pragma once
#include <string>
#include <vector>

// The colon-separated paths of SEKTAL_DRIVES when it is set (an empty
// value is one empty path, which no drive matches), otherwise the whole-disk
// block devices under /sys/block.
std::vector<std::string> drive_list();
// SEKTAL_DRIVES is set: the drives are the user's, not the machine's.
bool drives_named();

// The whole-disk block devices listed in sys_block (normally /sys/block) as
// /dev paths, in natural name order; ram and zram devices and loop devices
// without a backing file are left out.
std::vector<std::string> block_devices(const std::string& sys_block);

// Natural name order: runs of digits compare as numbers, and the disk
// letters of sd, hd, vd and xvd devices count a..z, aa..: sdz < sdaa,
// nvme2n1 < nvme10n1; families in alphabetical order.
bool natural_less(const std::string& a, const std::string& b);

// SEKTAL_READONLY is set to anything but "" or "0".
bool read_only_mode();
