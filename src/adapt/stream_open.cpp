// qv_fopen: recordings with their index and summary, player files, the
// log area and the work-directory record.
#include <cstring>

#include "adapt/path_name.h"
#include "adapt/player_dir_layout.h"
#include "adapt/stream.h"
#include "common/le.h"
#include "common/core_failure.h"
#include "common/print.h"
#include "file/index.h"
#include "file/search.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/pdp.h"
#include "file/file_read.h"
#include "adapt/stream_rec.h"

namespace pd = player_dir_layout;

namespace {

pdp_t* find_partition(const partition_name& name) {
  pdp_t* pdp = get_pdp(name.disk, name.part);
  if (!pdp) fs_print("No such driver!\n");
  return pdp;
}

file_rec* take_record(pdp_t* pdp, uint8_t mode, uint8_t kind) {
  file_rec* f = alloc_stream_rec();
  if (!f) {
    fs_print("Get the Handle error!\n");
    return nullptr;
  }
  f->pdp = pdp;
  f->mode = mode;
  f->kind = kind;
  return f;
}

// Positions a record on the recording the path names: by its first cluster
// when the name carries one at or above rev_clus, else by its start time.
bool find_recording(file_rec* f, const recording_path& path, uint32_t start) {
  const recording_name& n = path.name;
  // A cluster below rev_clus is not used, and the search by start time and repeat counter takes
  // over.
  if (n.has_cluster && n.cluster >= f->pdp->rev_clus) {
    return file_goto_clus(f, path.partition.disk, path.partition.part, n.cluster) == CORE_OK;
  }
  return search_file_by_time(f, path.channel, start, NEXT_FILE_CLUS, static_cast<uint32_t>(n.repeat), 0xFF,
                             0xFF, 0) == CORE_OK;
}

file_rec* open_recording(const char* path_text, int kind, bool reading) {
  recording_path path;
  if (!parse_recording_path(path_text, &path)) return nullptr;
  const recording_name& n = path.name;
  // pack_time takes years from 2000, so 2024 is passed as 24. The parser admits only 2000 to 2063,
  // so the subtraction cannot wrap.
  uint32_t start = pack_time(path.day.year - 2000, path.day.month, path.day.day, n.start_hour, n.start_minute,
                             n.start_second);
  pdp_t* pdp = find_partition(path.partition);
  if (!pdp) return nullptr;
  // An index file is positioned on its recording in either mode; the file
  // layer opens by cluster only for reading, so the mode is set afterwards.
  bool positioned = (kind == KIND_RECORDING && reading) || kind == KIND_INDEX;
  file_rec* f = take_record(pdp, positioned || reading ? FILE_MODE_READ : FILE_MODE_WRITE,
                            static_cast<uint8_t>(kind));
  if (!f) return nullptr;
  f->channel = static_cast<uint8_t>(path.channel);
  f->target_time = start;
  f->record_type = static_cast<uint8_t>(record_type_from_letter(n.events[0]));
  if (positioned) {
    if (!find_recording(f, path, start)) {
      fs_print("No file %s!\n", path_text);
      // From here on the record is taken, so each failure has to give it back through file_close.
      file_close(f);
      return nullptr;
    }
    stream_of(f)->pos = 0;
    f->data_start = uint64_t{f->dir_item.head_length} * SECTOR_BYTES;
    if (kind == KIND_INDEX) {
      // An index stream covers the recording's header region and ends where the data starts: a
      // head_length of 8 sectors gives 4096 bytes.
      stream_of(f)->file_size = f->data_start;
      if (!reading) {
        f->mode = FILE_MODE_WRITE;
        f->data_start = WRITE_DATA_START;
        // A written index starts empty, whatever the header held before; the size counts only what
        // this stream writes.
        stream_of(f)->file_size = 0;
      }
    } else {
      // Every data sector of the recording, not its length in whole KiB.
      uint64_t sectors;
      if (!recording_sectors(f, &sectors)) {
        fs_print("No file %s!\n", path_text);
        file_close(f);
        return nullptr;
      }
      stream_of(f)->file_size = sectors * SECTOR_BYTES;
      // Positions count from the start of the header, which the size includes as well. Reading
      // therefore begins past it, at byte 4096 for a header of 8 sectors.
      stream_of(f)->pos = f->data_start;
    }
  } else {
    // Must be set before the buffer is taken: for a recording, 0 selects the small block and 2 the
    // large one.
    f->media_kind = std::strstr(path_text, ".jpg") ? 0 : 2;
    stream_of(f)->file_size = 0;
    f->data_start = WRITE_DATA_START;
  }
  stream_take_buffer(f);
  // A reader starts without a window, so its first buffered read has to fill the buffer. A
  // writer's buffer stands for byte 0 onwards from the start.
  stream_of(f)->window = reading ? NO_WINDOW : 0;
  return f;
}

// Offset of a new player file: 512 for the first, else just past the
// previous one on the next 512-byte boundary above its end.
uint32_t next_player_offset(const uint8_t* dir, uint32_t count) {
  // The directory itself fills the first sector, so the first file starts at 512.
  if (count == 0) return SECTOR_BYTES;
  int prev = pd::ENTRIES + static_cast<int>(count - 1) * pd::ENTRY_BYTES;
  uint64_t end = uint64_t{get_u32(dir, prev + pd::E_OFFSET)} + get_u32(dir, prev + pd::E_SIZE);
  // A file at 512 with 1000 bytes ends at 1512 and the next starts at 1536. One with exactly 512
  // bytes ends at 1024 and the next also starts at 1536, because the division always steps one
  // sector further.
  uint64_t next = (end / SECTOR_BYTES + 1) * SECTOR_BYTES;
  // The clamped value is not a multiple of the sector size, so open_player refuses it.
  return next > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(next);
}

int find_player_slot(const uint8_t* dir, const char* name, uint32_t slots) {
  for (uint32_t i = 0; i < slots; ++i) {
    const char* slot = reinterpret_cast<const char*>(dir + pd::ENTRIES + i * pd::ENTRY_BYTES);
    // The name comes from the disk and may lack its NUL; strcmp runs only once one is found within
    // the 20 bytes.
    if (strnlen(slot, pd::E_NAME_BYTES) < static_cast<size_t>(pd::E_NAME_BYTES) &&
        std::strcmp(slot, name) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

file_rec* open_player(const char* path, bool reading) {
  path_part last;
  partition_name name;
  if (!component_from_end(path, 1, &last) || last.length == 0 || last.length > MAX_PLAYER_NAME_CHARS ||
      !parse_partition_at(path, 3, &name)) {
    return nullptr;
  }
  char file_name[MAX_PLAYER_NAME_CHARS + 1];
  std::memcpy(file_name, last.text, last.length);
  file_name[last.length] = '\0';
  pdp_t* pdp = find_partition(name);
  if (!pdp) return nullptr;
  // A zero offset or size means the partition has no player area.
  if (pdp->player_off == 0 || pdp->player_size == 0) {
    fs_print("No such file!\n");
    return nullptr;
  }
  buffer_head* bh = read_block(pdp->dev, pdp->start_sector + pdp->player_off);
  if (!bh) return nullptr;
  uint8_t* dir = bh->data;
  // The NUL must lie within the sector before strcmp may run over it.
  bool initialised = strnlen(reinterpret_cast<const char*>(dir), SECTOR_BYTES) < SECTOR_BYTES &&
                     std::strcmp(reinterpret_cast<const char*>(dir), PLAYER_DIR_MAGIC) == 0;
  if (!initialised) {
    if (reading) {
      fs_print("No such directory!\n");
      release_block(bh);
      return nullptr;
    }
    // Zeroing also sets the entry count to 0 and empties each slot, so a writer can go on with the
    // new directory at once.
    std::memset(dir, 0, SECTOR_BYTES);
    std::memcpy(dir, PLAYER_DIR_MAGIC, sizeof PLAYER_DIR_MAGIC);
    bh->dirt = 1;
  }
  uint64_t area_bytes = uint64_t{pdp->player_size} * SECTOR_BYTES;
  uint32_t offset, size;
  if (reading) {
    // A reader searches all 17 slots and not just those counted as in use.
    int slot = find_player_slot(dir, file_name, pd::SLOTS);
    if (slot < 0) {
      fs_print("No such file!\n");
      release_block(bh);
      return nullptr;
    }
    offset = get_u32(dir, pd::ENTRIES + slot * pd::ENTRY_BYTES + pd::E_OFFSET);
    size = get_u32(dir, pd::ENTRIES + slot * pd::ENTRY_BYTES + pd::E_SIZE);
  } else {
    uint32_t count = get_u32(dir, pd::COUNT);
    // The count comes from the disk and bounds the slot search and the entry offsets below, so it
    // is limited first.
    if (count > pd::SLOTS) count = pd::SLOTS;
    // Writing a name that is already listed resets the count: the new file takes slot 0 and offset
    // 512 again.
    if (find_player_slot(dir, file_name, count) >= 0) count = 0;  // the directory starts over
    offset = next_player_offset(dir, count);
    // Tested before the entry is touched: an entry 17 would start at byte 496 and run to 524, past
    // the end of the sector.
    if (count >= pd::SLOTS || offset >= area_bytes) {
      fs_print("No room in the player directory!\n");
      release_block(bh);
      return nullptr;
    }
    int entry = pd::ENTRIES + static_cast<int>(count) * pd::ENTRY_BYTES;
    // Clearing the entry first supplies the NUL after a name of up to 19 characters.
    std::memset(dir + entry, 0, pd::ENTRY_BYTES);
    std::memcpy(dir + entry + pd::E_NAME, file_name, last.length);
    put_u32(dir, entry + pd::E_OFFSET, offset);
    put_u32(dir, pd::COUNT, count + 1);
    bh->dirt = 1;
    // The entry's size stays 0 until close_player finds it again by its offset and stores the
    // final size.
    size = 0;
  }
  // dir points into this block, so offset and size were copied out before it is released.
  release_block(bh);
  // Offsets are bytes from the start of the area; nothing outside it is read.
  if (offset % SECTOR_BYTES != 0 || offset >= area_bytes) {
    fs_print("No such file!\n");
    return nullptr;
  }
  file_rec* f = take_record(pdp, reading ? FILE_MODE_READ : FILE_MODE_WRITE, KIND_PLAYER);
  if (!f) return nullptr;
  // The stream's own byte 0 lies here: offset 512 is one sector past the directory.
  stream_of(f)->area_sector = pdp->start_sector + pdp->player_off + offset / SECTOR_BYTES;
  // The size from the directory is cut to what is left of the area behind the offset.
  stream_of(f)->file_size = size < area_bytes - offset ? size : area_bytes - offset;
  stream_take_buffer(f);
  stream_of(f)->window = NO_WINDOW;
  return f;
}

file_rec* open_log(const char* path) {
  partition_name name;
  if (!parse_partition_at(path, 3, &name)) return nullptr;
  pdp_t* pdp = find_partition(name);
  if (!pdp) return nullptr;
  if (pdp->log_off == 0 || pdp->log_size == 0) {
    fs_print("No such file!\n");
    return nullptr;
  }
  file_rec* f = take_record(pdp, FILE_MODE_READ, KIND_LOG);
  // The size is the whole area. No buffer is taken, as walk_log_area copies straight from cache
  // blocks.
  if (f) stream_of(f)->file_size = uint64_t{pdp->log_size} * SECTOR_BYTES;
  return f;
}

file_rec* open_work_dir(const char* path) {
  partition_name name;
  if (!parse_partition_at(path, 2, &name)) return nullptr;
  pdp_t* pdp = find_partition(name);
  if (!pdp) return nullptr;
  // No size or buffer is set: read_work_dir builds the record afresh for each read.
  return take_record(pdp, FILE_MODE_READ, KIND_WORK_DIR);
}

file_rec* open_path(const char* path, bool reading) {
  switch (stream_kind_of_path(path)) {
    case KIND_RECORDING: return open_recording(path, KIND_RECORDING, reading);
    case KIND_INDEX: return open_recording(path, KIND_INDEX, reading);
    case KIND_SUMMARY: return open_recording(path, KIND_SUMMARY, reading);
    case KIND_PLAYER: return open_player(path, reading);
    // The log and the work directory open for reading whatever mode was asked for.
    case KIND_LOG: return open_log(path);
    case KIND_WORK_DIR: return open_work_dir(path);
    default: return nullptr;
  }
}

}  // namespace

file_rec* qv_fopen(const char* path, const char* mode) {
  // Cleared first, so that the test at the end sees only failures of this call.
  clear_failure();
  file_rec* f = nullptr;
  // Looking at one character more than allowed tells 255, which is accepted, from anything longer
  // without scanning the whole text.
  if (path && mode && strnlen(path, MAX_PATH_CHARS + 1) <= MAX_PATH_CHARS) {
    fs_lock();
    // Only the exact text "rb" reads; any other mode, even "r", opens for writing.
    f = open_path(path, std::strcmp(mode, "rb") == 0);
    fs_unlock();
  }
  // A path that opens nothing without a failing read names nothing.
  if (!f && qv_last_failure().result == CORE_OK) note_result(ADAPT_NO_SUCH_PATH);
  return f;
}
