// The writer: appending sectors to a recording, taking new clusters,
// linking items, finishing a file; a failed sector write marks a bad cluster.
#pragma once
#include <cstdint>

struct file_rec;

// Checks that handle is a recording open for writing, then _file_write;
// qv_file_write gives the interface's value of its result.
int file_write(file_rec* handle, const void* buffer, uint32_t sec_num);
// 0, or an error: 11 handle, 4 time check refused / write failed, 3 no
// cluster left, 5 not the work driver.
int _file_write(file_rec* handle, const void* buffer, uint32_t sec_num);
// Gives the file a new cluster at the partition's write head.
int set_new_clus(file_rec* handle);
// Closes the file's last and first directory items.
int finish_file(file_rec* handle, bool flush);
