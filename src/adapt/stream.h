// Internal side of the path adapter's streams: buffer sizes and the helpers
// shared by open, read, write, seek and close.
#pragma once
#include <cstddef>
#include <cstdint>

#include "adapt/work_dir_layout.h"  // WORK_DIR_BYTES
#include "file/file_rec.h"

constexpr uint32_t VIDEO_BUFFER_BYTES = 32768;  // kind 0 with a video media kind
constexpr uint32_t OTHER_BUFFER_BYTES = 4096;   // every other buffered kind
constexpr uint32_t WRITE_DATA_START = 0x40000;  // header region reserved by a writer
constexpr uint64_t NO_WINDOW = 0xFFFFFFFF;      // the buffer holds nothing

// Kind of a path by its text (first match in the order of the kinds), or
// -1 when the path names no stream.
int stream_kind_of_path(const char* path);

// Takes a pool block for the stream's buffer (32 KiB for a video recording,
// else 4 KiB) and sets pool_block, buffer and buf_size.
void stream_take_buffer(file_rec* f);
// Returns the stream's block to its pool.
void stream_release_buffer(file_rec* f);

// Sectors of a recording including its header: the written extent for a
// record open for writing, else the totals of the file's first item.
// False when the first item cannot be read.
bool recording_sectors(file_rec* f, uint64_t* sectors);

// A recording that is still being written: takes its new length; true when
// it grew.
bool refresh_recording_size(file_rec* f);

// Moves the file layer to byte position pos (a sector boundary) unless it
// stands there already.
bool stream_seek_file_layer(file_rec* f, uint64_t pos);

// True when [pos, pos + 1) lies in the buffer window.
bool window_holds(const file_rec* f, uint64_t pos);

// Writes n bytes at the stream's position by its kind; the bytes written.
size_t stream_write(file_rec* f, const uint8_t* src, size_t n);

// Writes a dirty buffer of a stream open for writing; ADAPT_OK or ADAPT_FAILED.
int stream_flush(file_rec* f);
