// The writer: appending sectors to a recording, taking new clusters,
// linking items, finishing a file; a failed sector write marks a bad cluster.
#pragma once
#include <cstdint>

struct file_rec;
struct pdp_t;

// Checks that handle is a recording open for writing, then _file_write;
// qv_file_write gives the interface's value of its result.
int file_write(file_rec* handle, const void* buffer, uint32_t sec_num);
// CORE_OK, or FILE_BAD_HANDLE, FILE_WRITE_FAILED (time check refused or a
// write failed), SCAN_NOT_FOUND (no cluster left), FILE_NOT_WORK_DRIVER.
int _file_write(file_rec* handle, const void* buffer, uint32_t sec_num);
// Gives the file a new cluster at the partition's write head.
int set_new_clus(file_rec* handle);
// Closes the file's last and first directory items.
int finish_file(file_rec* handle, bool flush);
// The writer's time check for a frame at time t against the file's last
// write and the partition's end (a time set back starts a collision); true
// refuses the frame.
bool check_write_time(pdp_t* pdp, file_rec* handle, uint32_t t);
