#include "file/index_mirror.h"

#include <algorithm>
#include <vector>

#include "file/index.h"
#include "volume/cache.h"
#include "volume/mount.h"
#include "volume/pdp.h"

namespace B = index_byte;

namespace {
constexpr uint64_t BLOCK = B::BYTES_PER_SECTOR;  // clusters per index sector
constexpr uint64_t BLOCKS_PER_GROUP = 64;
constexpr uint16_t READ_SECTORS = 2048;  // 1 MiB requests
constexpr uint64_t ALL_CHANNELS = ~uint64_t{0};

struct mirror {
  bool built = false;
  bool failed = false;  // could not be built in this generation: scan the disk
  uint32_t generation = 0;
  uint32_t dev = 0;
  uint64_t first_sector = 0;  // first sector of the index area on the disk
  uint32_t total_clus = 0;
  std::vector<uint8_t> bytes;  // whole sectors
  // Bit ch set: some cluster of the block (group of blocks) is of channel ch
  // and not bad (used), or starts a file (files).
  std::vector<uint64_t> used, files, used_groups, files_groups;
};

mirror g_mirrors[MAX_DRIVERS];
bool g_enabled = true;

bool is_file_start(uint8_t state) { return state == B::STATE_FIRST || state == B::STATE_FIRST_SECOND; }

bool stops(int mode, uint8_t byte, uint32_t channel) {
  uint8_t state = index_state(byte);
  bool matches = channel == B::ANY_CHANNEL || index_channel(byte) == channel;
  if (mode == NEXT_USED_CLUS) return state != B::STATE_BAD && matches;
  if (mode == NEXT_FILE_CLUS) return is_file_start(state) && matches;
  return is_file_start(state);  // NEXT_ANY_FILE_CLUS
}

bool supported(int mode) {
  return mode == NEXT_USED_CLUS || mode == NEXT_FILE_CLUS || mode == NEXT_ANY_FILE_CLUS;
}

// Channels a scan looks for; a channel above the 6 bits matches nothing.
uint64_t query_mask(int mode, uint32_t channel) {
  if (mode == NEXT_ANY_FILE_CLUS || channel == B::ANY_CHANNEL) return ALL_CHANNELS;
  return channel <= B::CHANNEL_MASK ? uint64_t{1} << channel : 0;
}

void recompute_group(mirror& m, uint64_t group) {
  uint64_t used = 0, files = 0;
  for (uint64_t b = group * BLOCKS_PER_GROUP; b < m.used.size() && b < (group + 1) * BLOCKS_PER_GROUP; ++b) {
    used |= m.used[b];
    files |= m.files[b];
  }
  m.used_groups[group] = used;
  m.files_groups[group] = files;
}

void recompute_block(mirror& m, uint64_t block) {
  uint64_t used = 0, files = 0;
  for (uint64_t c = block * BLOCK; c < (block + 1) * BLOCK; ++c) {
    uint8_t byte = m.bytes[c];
    uint8_t state = index_state(byte);
    uint64_t bit = uint64_t{1} << index_channel(byte);
    if (state != B::STATE_BAD) used |= bit;
    if (is_file_start(state)) files |= bit;
  }
  m.used[block] = used;
  m.files[block] = files;
}

void drop(mirror& m) { m = mirror{}; }

void observe_write(uint32_t dev, uint64_t sector, uint64_t count, const uint8_t* data, bool ok);

// Reads the area in large requests; cached sectors (written or not) win,
// as they do for the scans that read through the cache.
bool build(mirror& m, const pdp_t* pdp) {
  m.generation = fs_generation();
  m.dev = pdp->dev;
  m.first_sector = pdp->start_sector + pdp->index_off;
  m.total_clus = pdp->total_clus;
  m.built = false;
  m.failed = true;
  uint64_t sectors = (uint64_t{pdp->total_clus} + BLOCK - 1) / BLOCK;
  // Only the usual layout, the index area ending before the data area, is
  // copied; that also bounds what a corrupt header can make it allocate.
  if (pdp->index_off == 0 || sectors == 0 || pdp->data_off <= pdp->index_off ||
      sectors > pdp->data_off - pdp->index_off)
    return false;
  add_sector_write_observer(observe_write);
  for (uint64_t done = 0; done < sectors;) {
    uint64_t n = sectors - done < READ_SECTORS ? sectors - done : READ_SECTORS;
    m.bytes.resize((done + n) * BLOCK);
    if (read_sectors(m.dev, static_cast<uint16_t>(n), m.first_sector + done, &m.bytes[done * BLOCK]) != 0) {
      m.bytes = {};
      return false;
    }
    done += n;
  }
  for (uint64_t s = 0; s < sectors; ++s) {
    if (const uint8_t* cached = peek_block(m.dev, m.first_sector + s)) {
      std::copy(cached, cached + BLOCK, &m.bytes[s * BLOCK]);
    }
  }
  uint64_t groups = (sectors + BLOCKS_PER_GROUP - 1) / BLOCKS_PER_GROUP;
  m.used.assign(sectors, 0);
  m.files.assign(sectors, 0);
  m.used_groups.assign(groups, 0);
  m.files_groups.assign(groups, 0);
  for (uint64_t b = 0; b < sectors; ++b) recompute_block(m, b);
  for (uint64_t g = 0; g < groups; ++g) recompute_group(m, g);
  m.built = true;
  m.failed = false;
  return true;
}

bool current(const mirror& m, const pdp_t* pdp) {
  return m.generation == fs_generation() && m.dev == pdp->dev &&
         m.first_sector == pdp->start_sector + pdp->index_off && m.total_clus == pdp->total_clus;
}

// The copy of a mounted partition's index, built on first use; nullptr when
// the disk is to be scanned instead.
mirror* mirror_of(const pdp_t* pdp) {
  if (!g_enabled || pdp < g_drivers || pdp >= g_drivers + MAX_DRIVERS ||
      pdp->type == static_cast<int32_t>(FREE_SLOT_TYPE))
    return nullptr;
  mirror& m = g_mirrors[pdp - g_drivers];
  if ((m.built || m.failed) && current(m, pdp)) return m.built ? &m : nullptr;
  drop(m);
  return build(m, pdp) ? &m : nullptr;
}

void observe_write(uint32_t dev, uint64_t sector, uint64_t count, const uint8_t* data, bool ok) {
  for (mirror& m : g_mirrors) {
    if (!m.built || m.dev != dev) continue;
    uint64_t sectors = m.bytes.size() / BLOCK;
    uint64_t lo = sector > m.first_sector ? sector : m.first_sector;
    uint64_t hi = sector + count < m.first_sector + sectors ? sector + count : m.first_sector + sectors;
    if (lo >= hi) continue;
    if (!ok) {  // what the disk now holds is unknown
      drop(m);
      continue;
    }
    for (uint64_t s = lo; s < hi; ++s) {
      uint64_t block = s - m.first_sector;
      // A cached copy is what the scans read, even when a raw write passed it by.
      const uint8_t* from = peek_block(dev, s);
      if (from == nullptr) from = data + (s - sector) * BLOCK;
      std::copy(from, from + BLOCK, &m.bytes[block * BLOCK]);
      recompute_block(m, block);
    }
    for (uint64_t g = (lo - m.first_sector) / BLOCKS_PER_GROUP; g <= (hi - 1 - m.first_sector) / BLOCKS_PER_GROUP; ++g)
      recompute_group(m, g);
  }
}
}  // namespace

bool index_mirror_scan(pdp_t* pdp, int mode, uint32_t channel, uint64_t from, uint64_t to,
                       int64_t* found) {
  if (!supported(mode)) return false;
  mirror* m = mirror_of(pdp);
  if (m == nullptr || (from <= to && to >= m->bytes.size())) return false;
  const uint64_t q = query_mask(mode, channel);
  const std::vector<uint64_t>& blocks = mode == NEXT_USED_CLUS ? m->used : m->files;
  const std::vector<uint64_t>& groups = mode == NEXT_USED_CLUS ? m->used_groups : m->files_groups;
  *found = -1;
  for (uint64_t c = from; c <= to;) {
    uint64_t block = c / BLOCK;
    uint64_t group = block / BLOCKS_PER_GROUP;
    if ((groups[group] & q) == 0) {
      c = (group + 1) * BLOCKS_PER_GROUP * BLOCK;
      continue;
    }
    if ((blocks[block] & q) == 0) {
      c = (block + 1) * BLOCK;
      continue;
    }
    uint64_t last = (block + 1) * BLOCK - 1 < to ? (block + 1) * BLOCK - 1 : to;
    for (; c <= last; ++c) {
      if (stops(mode, m->bytes[c], channel)) {
        *found = static_cast<int64_t>(c);
        return true;
      }
    }
  }
  return true;
}

bool index_mirror_may_match(pdp_t* pdp, int mode, uint32_t channel) {
  if (!supported(mode)) return true;
  mirror* m = mirror_of(pdp);
  if (m == nullptr) return true;
  const uint64_t q = query_mask(mode, channel);
  for (uint64_t g : mode == NEXT_USED_CLUS ? m->used_groups : m->files_groups) {
    if ((g & q) != 0) return true;
  }
  return false;
}

void index_mirror_note_byte(const pdp_t* pdp, uint32_t clus, uint8_t byte) {
  if (pdp < g_drivers || pdp >= g_drivers + MAX_DRIVERS) return;
  mirror& m = g_mirrors[pdp - g_drivers];
  if (!m.built || !current(m, pdp)) return;
  if (clus >= m.bytes.size()) return;
  m.bytes[clus] = byte;
  recompute_block(m, clus / BLOCK);
  recompute_group(m, clus / BLOCK / BLOCKS_PER_GROUP);
}

void index_mirror_forget_all() {
  for (mirror& m : g_mirrors) drop(m);
}

void index_mirror_set_enabled(bool enabled) { g_enabled = enabled; }
