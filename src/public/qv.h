// Public entry points of the ZIZO file-system core (prefix qv_).
// Hosts include this header, qv_host.h and the record layouts beside them;
// the layers' own headers are not on a host's include path.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Volume layer ----

// Adapter mode: a full partition wraps onto itself; hosts set 1.
void set_fs_adapt(int value);
// Start-up over every discovered disk; mounted receives the usable count.
// 0, or 7 when no partition is usable.
int qv_file_sys_init(int* mounted, const uint32_t* shutdown_time);
// Mounts one partition; 0, or -1 on any failure.
int qv_fs_mount(int disk, int part);
// Fills the twelve-word driver information record; 0, or 1 when the
// partition is not mounted.
int qv_get_driver_info(int disk, int part, uint32_t info[12]);

// Formats partition part of a disk (k sectors per cluster); 0, 1 bad
// argument / table / size, 4 sector not obtained, or an area error.
int qv_format_driver(int disk, int part, uint32_t sec_pre_clus);

// ---- File layer ----

struct file_rec;
// Appends sec_num sectors to a recording open for writing; 0 or an error.
int qv_file_write(file_rec* handle, const void* buffer, uint32_t sec_num);
// Reads sec_num whole sectors from the current position; past the end of a
// file the buffer is filled with 0xFF. 0, 3 read failure or end of chain,
// 6 not positioned, 11 bad handle.
int qv_file_read(file_rec* handle, void* buffer, uint32_t sec_num);
// Opens a record (mode read) on the file whose first cluster is clus;
// 6 when clus is not a first cluster or the partition is unknown.
int qv_file_goto_clus(file_rec* handle, int disk, int part, uint32_t clus);
// Positions at a sector offset from the start of the file; 2 beyond its end.
int qv_file_seek(file_rec* handle, uint32_t sector_pos);
// Sector position from the start of the file (0 when not positioned);
// position may be null.
int qv_file_tell(file_rec* handle, uint32_t* position);
// The file's start and end packed times and its length in KiB; 6 when the
// record is not positioned.
int qv_file_get_info(file_rec* handle, uint32_t* start, uint32_t* end, uint32_t* length_kib);
// Frees the record (finishing a recording open for writing); stale handles
// are accepted, free records give 11.
int qv_file_close(file_rec* handle);

// ---- Path adapter ----
// Streams and find handles are file records of the file layer (file_rec).

// Opens a virtual path (/mnt/ide<letter><part>/...); mode "rb" reads, any
// other mode writes. nullptr when the path does not open.
file_rec* qv_fopen(const char* path, const char* mode);
// Whole items transferred (bytes / size).
size_t qv_fread(void* buffer, size_t size, size_t count, file_rec* handle);
size_t qv_fwrite(const void* buffer, size_t size, size_t count, file_rec* handle);
// whence 0 start of the stream data, 1 current position, 2 end; 0 or -1.
// On a summary stream open for reading, offset is a cluster number and the
// result is the new position.
int qv_fseek(file_rec* handle, long offset, int whence);
int qv_fflush(file_rec* handle);
int qv_fclose(file_rec* handle);

// Listings: pattern /mnt/ide<letter><part>/* lists days,
// /mnt/ide<letter><part>/YYYY-MM-DD/CCC/* the recordings of a channel on a
// day. result receives one 128-byte record (adapt/find_result_layout.h).
// qv_findfirst: a handle, or -1; qv_findnext, qv_findclose: 0 or -1.
intptr_t qv_findfirst(const char* pattern, void* result);
int qv_findnext(intptr_t handle, void* result);
int qv_findclose(intptr_t handle);
