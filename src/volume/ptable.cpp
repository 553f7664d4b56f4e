/*
 * Reads, judges and writes a disk's four partition ranges in sector 30, with sector 0 as a second
 * witness for tables in state 3. Reading classifies the sector first and then decodes its entries,
 * falling back to older 32-bit fields where an entry has no 64-bit size. Writing refuses overlaps,
 * keeps the other bytes of a good table, and otherwise builds a new table and adds the signature
 * sector after it.
 */
#include "volume/ptable.h"

#include <cstring>

#include "common/le.h"
#include "common/print.h"
#include "volume/cache.h"
#include "volume/partition_table_layout.h"
#include "common/core_failure.h"

namespace pt = partition_table;
namespace pe = partition_entry;

namespace {
constexpr int RESULT_EMPTY = 0;
constexpr int RESULT_GOOD = 1;
constexpr int RESULT_UNRECOGNISED = 2;
constexpr int RESULT_BAD = 3;

// An unreadable sector 0 counts as no signature, so a state 3 table is then classified as bad. The
// terminating zero is compared too, so a longer text with the same beginning does not match.
bool signature_present(int disk) {
  buffer_head* bh = read_block(static_cast<uint32_t>(disk), SIGNATURE_SECTOR);
  if (!bh) return false;
  bool present = std::memcmp(bh->data + signature_sector::TEXT, signature_sector::TEXT_VALUE,
                             signature_sector::TEXT_SIZE) == 0;
  release_block(bh);
  return present;
}

// Classifies a partition table sector; state 3 also looks at sector 0.
int classify_table(int disk, const uint8_t* s) {
  if (get_u32(s, pt::KIND) != pt::KIND_VALUE || get_u32(s, pt::VERSION) != pt::VERSION_VALUE)
    return RESULT_BAD;
  uint32_t state = get_u32(s, pt::STATE);
  // The empty state is accepted before the magic is checked, so an empty table needs only the
  // right kind and version. An unknown state is unrecognised when the magic is right and bad when
  // it is not.
  if (state == pt::STATE_EMPTY) return RESULT_EMPTY;
  if (get_u32(s, pt::MAGIC) != pt::MAGIC_VALUE) return RESULT_BAD;
  if (state == pt::STATE_VALID) return RESULT_GOOD;
  if (state == pt::STATE_VALID_WITH_SIGNATURE) return signature_present(disk) ? RESULT_GOOD : RESULT_BAD;
  return RESULT_UNRECOGNISED;
}

bool table_is_good(int disk, const uint8_t* s) { return classify_table(disk, s) == RESULT_GOOD; }

void start_new_table(uint8_t* s) {
  // The cleared bytes end just after the magic (308 + 4 = 312); the rest of the sector keeps what
  // it held.
  std::memset(s, 0, pt::CLEARED_SIZE);
  put_u32(s, pt::WORD_36, 0);
  put_u32(s, pt::KIND, pt::KIND_VALUE);
  put_u32(s, pt::VERSION, pt::VERSION_VALUE);
  put_u32(s, pt::STATE, pt::STATE_VALID_WITH_SIGNATURE);
  put_u32(s, pt::MAGIC, pt::MAGIC_VALUE);
}

// Ranges are half open, so neighbours may touch: start 0 size 100 and start 100 size 50 do not
// overlap, as 0 + 100 > 100 is false.
bool ranges_overlap(const partition_pair& a, const partition_pair& b) {
  return a.start + a.size > b.start && b.start + b.size > a.start;
}

bool any_overlap(const partition_pair table[PARTITIONS_PER_DISK]) {
  for (int i = 0; i < PARTITIONS_PER_DISK; ++i) {
    for (int j = 0; j < PARTITIONS_PER_DISK; ++j) {
      if (i == j || table[i].size == 0 || table[j].size == 0) continue;
      if (ranges_overlap(table[i], table[j])) return true;
    }
  }
  return false;
}

// Entry i of a table in the old form: positions from the 32-bit header words.
partition_pair old_form_entry(const uint8_t* s, int i) {
  const int e = pt::entry_offset(i);
  // The size is the distance to the next header: headers 1034 and 5034 give start 1000 and size
  // 4000. The last entry, or one followed by a zero header word, uses its own end word: header
  // 1034 with end word 2 ends at 8192, so its size is 7192.
  uint32_t header = get_u32(s, e + pe::OLD_HEADER_SECTOR);
  partition_pair pair;
  pair.start = static_cast<uint64_t>(header) - pe::OLD_HEADER_OFFSET;
  uint32_t next_header = i < PARTITIONS_PER_DISK - 1
                             ? get_u32(s, pt::entry_offset(i + 1) + pe::OLD_HEADER_SECTOR)
                             : 0;
  if (next_header != 0) {
    pair.size = static_cast<uint32_t>(next_header - header);
  } else {
    uint32_t end = static_cast<uint32_t>(get_u32(s, e + pe::OLD_END) * pe::OLD_END_UNIT);
    pair.size = static_cast<uint64_t>(end) - pair.start;
  }
  return pair;
}
}  // namespace

int check_partition_table(int disk, int* result) {
  buffer_head* bh = read_block(static_cast<uint32_t>(disk), PARTITION_TABLE_SECTOR);
  if (!bh) return VOL_NO_SECTOR;
  *result = classify_table(disk, bh->data);
  release_block(bh);
  return CORE_OK;
}

int read_partitions(int disk, partition_pair table[PARTITIONS_PER_DISK]) {
  clear_failure();
  return qv_answer(read_partition_table(disk, table));
}

int read_partition_table(int disk, partition_pair table[PARTITIONS_PER_DISK]) {
  int result = RESULT_BAD;
  // An unreadable table sector is an I/O failure, not a bad table.
  if (check_partition_table(disk, &result) != CORE_OK) return VOL_TABLE_UNREADABLE;
  if (result != RESULT_GOOD) return VOL_TABLE_INVALID;
  buffer_head* bh = read_block(static_cast<uint32_t>(disk), PARTITION_TABLE_SECTOR);
  if (!bh) return VOL_TABLE_UNREADABLE;
  const uint8_t* s = bh->data;
  for (int i = 0; i < PARTITIONS_PER_DISK; ++i) {
    const int e = pt::entry_offset(i);
    table[i].start = get_u64(s, e + pe::START);
    table[i].size = get_u64(s, e + pe::SIZE);
    // The sector must stay held through the loop, because an old entry also reads the header word
    // of the entry after it.
    if (get_u32(s, e + pe::IN_USE) != 0 && table[i].size == 0) table[i] = old_form_entry(s, i);
  }
  release_block(bh);
  return CORE_OK;
}

int write_partitions(int disk, const partition_pair table[PARTITIONS_PER_DISK]) {
  const uint32_t dev = static_cast<uint32_t>(disk);
  buffer_head* bh = read_block(dev, PARTITION_TABLE_SECTOR);
  if (!bh) return VOL_NO_SECTOR;
  // Overlaps are rejected before anything changes, also in the cache.
  if (any_overlap(table)) {
    release_block(bh);
    fs_print("qv_write_partitions, partition range overlaped.\n");
    return VOL_BAD_ARGUMENT;
  }
  uint8_t* s = bh->data;
  buffer_head* signature = nullptr;
  const bool new_table = !table_is_good(disk, s);
  if (new_table) {
    // A new table is good only with the signature, so sector 0 must be at
    // hand before either sector is changed.
    signature = read_block(dev, SIGNATURE_SECTOR);
    if (!signature) {
      release_block(bh);
      return VOL_NO_SECTOR;
    }
    start_new_table(s);
  }
  for (int i = 0; i < PARTITIONS_PER_DISK; ++i) {
    const int e = pt::entry_offset(i);
    // With 34 in every entry, an empty one among the first three reads back through the old form
    // as start 34 - 34 = 0 and size 34 - 34 = 0.
    put_u32(s, e + pe::OLD_HEADER_SECTOR, pe::OLD_HEADER_OFFSET);
    put_u64(s, e + pe::START, table[i].start);
    put_u64(s, e + pe::SIZE, table[i].size);
    put_u32(s, e + pe::IN_USE, 1);
  }
  bh->dirt = 1;
  release_block(bh);
  bool failed = write_block(bh) != CORE_OK;
  if (new_table) {
    // All of sector 0 is replaced, but only for a new table; rewriting a good table leaves it
    // alone.
    std::memset(signature->data, 0, SECTOR_BYTES);
    std::memcpy(signature->data + signature_sector::TEXT, signature_sector::TEXT_VALUE,
                signature_sector::TEXT_SIZE);
    signature->dirt = 1;
    release_block(signature);
    if (write_block(signature) != CORE_OK) failed = true;
  }
  return failed ? VOL_WRITE_FAILED : CORE_OK;
}
