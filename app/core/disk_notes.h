// Sectors of a disk's system areas that could not be read, one line each,
// for the hosts to show beside a listing, which is then not all the disk
// holds.
#pragma once
#include <string>
#include <vector>

// E.g. "Disk1: directory items of clusters 80-95 of partition 0.0 cannot be
// read (sector 192)"; disk is 0-based, part -1 for every partition.
std::vector<std::string> unreadable_area_notes(int disk, int part = -1);
