// The machine's drives: physical drive p is entry p of block_devices.
#pragma once
#include <string>
#include <vector>

// The whole-disk block devices listed in sys_block (normally /sys/block) as
// /dev paths, in natural name order; ram and zram devices and loop devices
// without a backing file are left out.
std::vector<std::string> block_devices(const std::string& sys_block);

// Natural name order: runs of digits compare as numbers, and the disk
// letters of sd, hd, vd and xvd devices count a..z, aa..: sdz < sdaa,
// nvme2n1 < nvme10n1; families in alphabetical order.
bool natural_less(const std::string& a, const std::string& b);
