#include "file/index_mirror.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "common/huge_pages.h"
#include "common/le.h"
#include "file/index.h"
#include "volume/cache.h"
#include "volume/mount.h"
#include "volume/pdp.h"

namespace B = index_byte;

namespace {
constexpr uint64_t BLOCK = B::BYTES_PER_SECTOR;  // clusters per index sector
constexpr uint64_t BLOCKS_PER_GROUP = 64;
constexpr uint64_t CHUNK = 64;  // clusters of one cache line of bytes
constexpr uint64_t CHUNKS_PER_BLOCK = BLOCK / CHUNK;
constexpr uint64_t ITEMS_PER_SECTOR = 16;  // directory items
constexpr uint64_t SECTORS_PER_BLOCK = BLOCK / ITEMS_PER_SECTOR;
constexpr uint16_t READ_SECTORS = 2048;  // 1 MiB requests
constexpr uint64_t ALL_CHANNELS = ~uint64_t{0};

struct mirror {
  bool built = false;
  bool failed = false;  // could not be built in this generation: scan the disk
  // The read test is handing over the area: sectors [0, taken) are in bytes.
  bool collecting = false;
  uint64_t taken = 0;
  uint32_t generation = 0;
  uint32_t dev = 0;
  uint64_t first_sector = 0;  // first sector of the index area on the disk
  uint32_t total_clus = 0;
  std::vector<uint8_t> bytes;  // whole sectors
  // Bit ch set: some cluster of the block (group of blocks) is of channel ch
  // and not bad (used), or starts a file (files); file_chunks as files, per
  // 64 clusters, so that a search for one channel's next file start passes
  // over most of the bytes between two of its starts without reading them.
  std::vector<uint64_t> used, files, used_groups, files_groups, file_chunks;
  // Bit s of a block's word: its clusters 16s to 16s + 15 (one directory
  // sector's items) hold a file start.
  std::vector<uint32_t> start_sectors;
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

// The bytes of eight index bytes (a little-endian word) that may stop a
// scan, as the top bit of each byte: every byte that stops is among them,
// so that a scan tests only those and passes over the others at once.
uint64_t word_candidates(int mode, uint32_t channel, uint64_t w) {
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
  // The state test: bytes not bad, or bytes whose state is 1 or 2 (file starts).
  const uint64_t state = mode == NEXT_USED_CLUS ? ~(w & (w << 1)) & HIGH : (w ^ (w << 1)) & HIGH;
  if (channel == B::ANY_CHANNEL || mode == NEXT_ANY_FILE_CLUS) return state;
  const uint64_t x = (w & (ONES * B::CHANNEL_MASK)) ^ (ONES * channel);
  return state & (x - ONES) & ~x & HIGH;  // and of the channel (and perhaps some above them)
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

void recompute_groups(mirror& m) {
  const uint64_t groups = (m.used.size() + BLOCKS_PER_GROUP - 1) / BLOCKS_PER_GROUP;
  m.used_groups.assign(groups, 0);
  m.files_groups.assign(groups, 0);
  for (uint64_t g = 0; g < groups; ++g) recompute_group(m, g);
}

// The byte's top two bits are its state and the low six its channel, so one
// 64-bit word per state collects the channels of a block's bytes. Four sets
// of words taken in turn keep each or from waiting on the byte before. File
// starts are few, so their chunks' masks come from the word test.
void recompute_block(mirror& m, uint64_t block) {
  constexpr unsigned SETS = 4;
  uint64_t by_state[SETS][4] = {};
  const uint8_t* bytes = &m.bytes[block * BLOCK];
  for (uint64_t i = 0; i < BLOCK; i += SETS)
    for (unsigned k = 0; k < SETS; ++k)
      by_state[k][bytes[i + k] >> B::STATE_SHIFT] |= uint64_t{1} << (bytes[i + k] & B::CHANNEL_MASK);
  uint64_t next = 0, files = 0;
  for (unsigned k = 0; k < SETS; ++k) {
    next |= by_state[k][B::STATE_NEXT];
    files |= by_state[k][B::STATE_FIRST] | by_state[k][B::STATE_FIRST_SECOND];
  }
  m.files[block] = files;
  m.used[block] = files | next;
  uint64_t* chunks = &m.file_chunks[block * CHUNKS_PER_BLOCK];
  std::fill(chunks, chunks + CHUNKS_PER_BLOCK, 0);
  uint32_t sectors = 0;
  for (uint64_t i = 0; files != 0 && i < BLOCK; i += 8) {
    const uint64_t w = get_u64(bytes, static_cast<int>(i));
    for (uint64_t starts = (w ^ (w << 1)) & 0x8080808080808080ull; starts != 0; starts &= starts - 1) {
      const uint8_t byte = bytes[i + static_cast<uint64_t>(std::countr_zero(starts)) / 8];
      chunks[i / CHUNK] |= uint64_t{1} << (byte & B::CHANNEL_MASK);
      sectors |= uint32_t{1} << (i / ITEMS_PER_SECTOR);
    }
  }
  m.start_sectors[block] = sectors;
}

void size_masks(mirror& m, uint64_t sectors) {
  m.used.assign(sectors, 0);
  m.files.assign(sectors, 0);
  m.file_chunks.assign(sectors * CHUNKS_PER_BLOCK, 0);
  m.start_sectors.assign(sectors, 0);
}

void drop(mirror& m) { m = mirror{}; }

void observe_write(uint32_t dev, uint64_t sector, uint64_t count, const uint8_t* data, bool ok);

uint64_t area_sectors(const pdp_t* pdp) { return (uint64_t{pdp->total_clus} + BLOCK - 1) / BLOCK; }

// Only the usual layout, the index area ending before the data area, is
// copied; that also bounds what a corrupt header can make it allocate.
bool usual_layout(const pdp_t* pdp) {
  uint64_t sectors = area_sectors(pdp);
  return pdp->index_off != 0 && sectors != 0 && pdp->data_off > pdp->index_off &&
         sectors <= pdp->data_off - pdp->index_off;
}

void set_place(mirror& m, const pdp_t* pdp) {
  m.dev = pdp->dev;
  m.first_sector = pdp->start_sector + pdp->index_off;
  m.total_clus = pdp->total_clus;
}

bool same_place(const mirror& m, const pdp_t* pdp) {
  return m.dev == pdp->dev && m.first_sector == pdp->start_sector + pdp->index_off &&
         m.total_clus == pdp->total_clus;
}

// Reads the area in large requests, unless the read test handed it over;
// cached sectors (written or not) win, as they do for the scans that read
// through the cache.
bool build(mirror& m, const pdp_t* pdp) {
  const bool handed_over = m.collecting && same_place(m, pdp) && m.taken == area_sectors(pdp);
  m.collecting = false;
  m.generation = fs_generation();
  set_place(m, pdp);
  m.built = false;
  m.failed = true;
  uint64_t sectors = area_sectors(pdp);
  if (!usual_layout(pdp)) return false;
  add_sector_write_observer(observe_write);
  if (!handed_over) {
    size_masks(m, sectors);
    for (uint64_t done = 0; done < sectors;) {
      uint64_t n = sectors - done < READ_SECTORS ? sectors - done : READ_SECTORS;
      m.bytes.resize((done + n) * BLOCK);
      if (read_sectors(m.dev, static_cast<uint16_t>(n), m.first_sector + done, &m.bytes[done * BLOCK]) !=
          CORE_OK) {
        m.bytes = {};
        return false;
      }
      for (uint64_t b = done; b < done + n; ++b) recompute_block(m, b);
      done += n;
    }
  }
  for (uint64_t s = 0; s < sectors; ++s) {
    if (const uint8_t* cached = peek_block(m.dev, m.first_sector + s)) {
      std::copy(cached, cached + BLOCK, &m.bytes[s * BLOCK]);
      recompute_block(m, s);
    }
  }
  recompute_groups(m);
  m.built = true;
  m.failed = false;
  return true;
}

bool current(const mirror& m, const pdp_t* pdp) {
  return m.generation == fs_generation() && same_place(m, pdp);
}

// The copy of a mounted partition's index, built on first use; nullptr when
// the disk is to be scanned instead.
mirror* mirror_of(const pdp_t* pdp) {
  if (!g_enabled || pdp < g_drivers || pdp >= g_drivers + MAX_DRIVERS ||
      pdp->type == static_cast<int32_t>(FREE_SLOT_TYPE))
    return nullptr;
  mirror& m = g_mirrors[pdp - g_drivers];
  if ((m.built || m.failed) && current(m, pdp)) return m.built ? &m : nullptr;
  if (!m.collecting) drop(m);
  if (build(m, pdp)) return &m;
  m.bytes = {};
  return nullptr;
}

void observe_write(uint32_t dev, uint64_t sector, uint64_t count, const uint8_t* data, bool ok) {
  for (mirror& m : g_mirrors) {
    if (m.collecting && m.dev == dev) {
      // Bytes handed over follow the disk until the copy is made.
      uint64_t lo = sector > m.first_sector ? sector : m.first_sector;
      uint64_t hi = sector + count < m.first_sector + m.taken ? sector + count : m.first_sector + m.taken;
      if (lo < hi && !ok) drop(m);
      for (uint64_t s = lo; ok && s < hi; ++s) {
        std::copy(data + (s - sector) * BLOCK, data + (s - sector + 1) * BLOCK,
                  &m.bytes[(s - m.first_sector) * BLOCK]);
        recompute_block(m, s - m.first_sector);
      }
      if (lo < hi && ok && !m.used_groups.empty()) recompute_groups(m);
      continue;
    }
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
    for (uint64_t g = (lo - m.first_sector) / BLOCKS_PER_GROUP;
         g <= (hi - 1 - m.first_sector) / BLOCKS_PER_GROUP; ++g)
      recompute_group(m, g);
  }
}
// The clusters of [from, to] that stop a scan, in order, at most max: the
// masks pass over groups, blocks and (file starts) chunks without a match,
// the word test over eight bytes.
size_t collect_stops(const mirror& m, int mode, uint32_t channel, uint64_t from, uint64_t to, uint32_t* out,
                     size_t max) {
  const uint64_t q = query_mask(mode, channel);
  const std::vector<uint64_t>& blocks = mode == NEXT_USED_CLUS ? m.used : m.files;
  const std::vector<uint64_t>& groups = mode == NEXT_USED_CLUS ? m.used_groups : m.files_groups;
  size_t n = 0;
  for (uint64_t c = from; n < max && c <= to;) {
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
    while (c <= last && n < max) {
      if (mode != NEXT_USED_CLUS && (m.file_chunks[c / CHUNK] & q) == 0) {
        c = (c / CHUNK + 1) * CHUNK;
        continue;
      }
      if (c % 8 == 0 && c + 7 <= last) {
        const uint64_t w = get_u64(&m.bytes[c], 0);
        for (uint64_t cand = word_candidates(mode, channel, w); cand != 0 && n < max; cand &= cand - 1) {
          const uint64_t at = c + static_cast<uint64_t>(std::countr_zero(cand)) / 8;
          if (stops(mode, m.bytes[at], channel)) out[n++] = static_cast<uint32_t>(at);
        }
        c += 8;
        continue;
      }
      if (stops(mode, m.bytes[c], channel)) out[n++] = static_cast<uint32_t>(c);
      ++c;
    }
  }
  return n;
}
}  // namespace

bool index_mirror_scan(pdp_t* pdp, int mode, uint32_t channel, uint64_t from, uint64_t to, int64_t* found) {
  if (!supported(mode)) return false;
  mirror* m = mirror_of(pdp);
  if (m == nullptr || (from <= to && to >= m->bytes.size())) return false;
  uint32_t stop = 0;
  *found = collect_stops(*m, mode, channel, from, to, &stop, 1) == 1 ? static_cast<int64_t>(stop) : -1;
  return true;
}

size_t index_mirror_next_stops(pdp_t* pdp, int mode, uint32_t channel, uint32_t from, uint32_t to,
                               uint32_t* out, size_t max) {
  if (!supported(mode) || pdp->total_clus == 0) return 0;
  mirror* m = mirror_of(pdp);
  const uint64_t limit = to < pdp->total_clus ? to : uint64_t{pdp->total_clus} - 1;
  if (m == nullptr || limit >= m->bytes.size()) return 0;
  return collect_stops(*m, mode, channel, uint64_t{from} + 1, limit, out, max);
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

bool index_mirror_begin_area(const pdp_t* pdp) {
  if (pdp < g_drivers || pdp >= g_drivers + MAX_DRIVERS) return false;
  mirror& m = g_mirrors[pdp - g_drivers];
  drop(m);
  if (!g_enabled || !usual_layout(pdp)) return false;
  set_place(m, pdp);
  m.collecting = true;
  size_masks(m, area_sectors(pdp));
  m.bytes.reserve(area_sectors(pdp) * BLOCK);
  advise_huge_pages(m.bytes.data(), m.bytes.capacity());
  add_sector_write_observer(observe_write);
  return true;
}

void index_mirror_take_area(const pdp_t* pdp, uint64_t sector, uint64_t count, const uint8_t* data) {
  if (pdp < g_drivers || pdp >= g_drivers + MAX_DRIVERS) return;
  mirror& m = g_mirrors[pdp - g_drivers];
  if (!m.collecting || !same_place(m, pdp)) return;
  const uint64_t sectors = area_sectors(pdp);
  const uint64_t next = m.first_sector + m.taken;
  if (m.taken == sectors || sector + count <= next) return;
  if (sector > next) {  // a gap: read the area when the copy is made
    drop(m);
    return;
  }
  const uint64_t hi = sector + count < m.first_sector + sectors ? sector + count : m.first_sector + sectors;
  m.bytes.resize((hi - m.first_sector) * BLOCK);
  std::copy(data + (next - sector) * BLOCK, data + (hi - sector) * BLOCK, &m.bytes[m.taken * BLOCK]);
  for (uint64_t b = m.taken; b < hi - m.first_sector; ++b) recompute_block(m, b);
  m.taken = hi - m.first_sector;
  if (m.taken == sectors) recompute_groups(m);
}

size_t index_mirror_area_start_sectors(const pdp_t* pdp, uint64_t from, uint64_t to, uint64_t* out,
                                       size_t max) {
  if (pdp < g_drivers || pdp >= g_drivers + MAX_DRIVERS) return 0;
  const mirror& m = g_mirrors[pdp - g_drivers];
  if (!m.collecting || !same_place(m, pdp) || m.taken != area_sectors(pdp)) return 0;
  const uint64_t limit = m.start_sectors.size() * SECTORS_PER_BLOCK;
  size_t n = 0;
  for (uint64_t s = from; s < to && s < limit && n < max;) {
    const uint32_t word = m.start_sectors[s / SECTORS_PER_BLOCK] >> (s % SECTORS_PER_BLOCK);
    if (word == 0) {
      s = (s / SECTORS_PER_BLOCK + 1) * SECTORS_PER_BLOCK;
      continue;
    }
    s += static_cast<uint64_t>(std::countr_zero(word));
    if (s < to) out[n++] = s;
    ++s;
  }
  return n;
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
