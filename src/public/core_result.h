// Results of the file-system core: one enumeration for the volume layer, the
// file layer, the index scans, the user-data ring and the path adapter, each
// value with one meaning and one message (as a compiled error table gives).
//
// The qv_ entry points and the host calls of qv_host.h still return the
// values the format's interface fixes, where one number can mean several
// results (qv_code gives it); the result itself, with the sectors and the
// partition that failed, is kept per thread and read with qv_last_failure.
#pragma once
#include <cstddef>
#include <cstdint>

// X(name, value, interface value, message). Values are grouped by layer:
// 1xx volume, 2xx file, 3xx index scan, 4xx user data, 5xx adapter.
#define CORE_RESULT_LIST(X)                                                                 \
  X(CORE_OK, 0, 0, "no error")                                                              \
  X(VOL_BAD_ARGUMENT, 101, 1, "bad argument to the volume layer")                           \
  X(VOL_NOT_MOUNTED, 102, 1, "the partition is not mounted")                                \
  X(VOL_TABLE_INVALID, 103, 1, "no valid partition table")                                  \
  X(VOL_WRITE_FAILED, 104, 1, "a sector write failed")                                      \
  X(VOL_READ_FAILED, 105, 2, "a sector read failed")                                        \
  X(VOL_NO_SECTOR, 106, 4, "a sector cannot be obtained")                                   \
  X(VOL_TABLE_UNREADABLE, 107, 4, "the partition table cannot be read")                     \
  X(VOL_NOTHING_USABLE, 108, 7, "no usable partition")                                      \
  X(VOL_PARTITION_ERROR, 109, 15, "the partition's error flag is set")                      \
  X(VOL_MOUNT_FAILED, 110, -1, "the partition does not mount")                              \
  X(FILE_BAD_ARGUMENT, 201, 1, "bad argument to the file layer")                            \
  X(FILE_OUT_OF_RANGE, 202, 2, "a position beyond the file's end")                          \
  X(FILE_READ_FAILED, 203, 3, "a file read failed")                                         \
  X(FILE_ALREADY_BAD, 204, 3, "the cluster was marked bad before")                          \
  X(FILE_CHAIN_FULL, 205, 3, "the file holds as many clusters as it may")                   \
  X(FILE_NO_SECTOR, 206, 4, "a sector of the file system is not available")                 \
  X(FILE_WRITE_FAILED, 207, 4, "a file write failed")                                       \
  X(FILE_CLUSTER_OUT_OF_RANGE, 208, 5, "a cluster number beyond the partition")             \
  X(FILE_NOT_WORK_DRIVER, 209, 5, "the partition no longer records")                        \
  X(FILE_NOTHING_THERE, 210, 6, "no such file or partition, or the file is not positioned") \
  X(FILE_BAD_HANDLE, 211, 11, "invalid handle")                                             \
  X(SCAN_NOT_FOUND, 301, 3, "no such cluster: the end of the chain")                        \
  X(SCAN_NEW_FILE, 302, 11, "the chain runs into the start of the next file")               \
  X(SCAN_SPECIAL, 303, 12, "the chain runs into a cluster of another channel")              \
  X(SCAN_NO_INDEX, 304, 13, "the partition has no index area")                              \
  X(UD_AREA_UNUSABLE, 401, 14, "the user-data ring is out of range")                        \
  X(ADAPT_NO_SUCH_PATH, 501, -1, "no such path")

#define CORE_RESULT_ENUMERATOR(name, value, code, message) name = value,
enum core_result : int { CORE_RESULT_LIST(CORE_RESULT_ENUMERATOR) };
#undef CORE_RESULT_ENUMERATOR

// What every qv_ entry point and host call of qv_host.h returns on success.
constexpr int QV_OK = 0;

// The value the interface gives for a result (the Conventions' numbers: 1
// bad argument or write failure, 2 read failure, 4 sector not obtained, ...);
// -1 for a value that is no result.
int qv_code(int result);
// The result's message; "unknown result" for a value that is no result.
const char* qv_result_message(int result);

// What the last failing call of this thread reported. Filled by the call
// that fails and by the read path beneath it; every qv_ entry point that
// returns a result or moves data (the file and volume calls, qv_fopen,
// qv_fread, qv_fwrite, qv_fmap, qv_fseek, qv_fflush, qv_fclose,
// qv_findfirst, qv_findnext, qv_recover_*) starts it afresh.
struct core_failure {
  int result;             // core_result; CORE_OK when the last call did not fail
  int disk;               // -1 when no disk is known
  int partition;          // -1 when no partition is known
  uint64_t first_sector;  // first sector of the failing range, absolute on the disk
  uint32_t sectors;       // sectors in the failing range; 0 when none is known
};
core_failure qv_last_failure();
// The failure as one line, without a newline: the message, then the range
// and the partition when they are known ("a file read failed: sectors 100..107
// of disk 0, partition 1"). Returns what snprintf returns.
int qv_failure_text(const core_failure& failure, char* out, size_t size);
