// Every on-disk and host record pinned to literal byte offsets and sizes,
// copied from the format's tables rather than from the layout headers: a
// wrong constant or a field the encoder writes in the wrong place fails here
// even where the fixtures, built on the same constants, would still agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "adapt/find_result_layout.h"
#include "adapt/player_dir_layout.h"
#include "adapt/work_dir_layout.h"
#include "common/le.h"
#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "file/ud_item_layout.h"
#include "volume/partition_header_layout.h"
#include "volume/partition_table_layout.h"
#include "volume/pdp.h"

namespace {

// Checks record layouts in three ways. Tables compare each named constant with a number written
// out by hand, encoder tests fill a record and look at the bytes that come out, and the last test
// walks the field lists to find members that share bytes. The tests keep no common state, and the
// helpers report through the test macros, so one run can show several mismatches. A deliberate
// layout change has to be made here by hand as well as in the headers.
struct field {
  const char* name;
  // Initialised inside braces, which refuse narrowing: an unsigned constant is accepted while its
  // value is known at compile time and fits an int.
  int constant;
  // The literal to match. Sizes and counts use the same slot, such as 64 for the partition entry
  // size.
  int offset;
};

void expect_offsets(const char* record, const std::vector<field>& fields) {
  // EXPECT carries on after a mismatch, so one run lists all the wrong constants of a record, each
  // labelled like "partition table.kind".
  for (const field& f : fields) EXPECT_EQ(f.constant, f.offset) << record << "." << f.name;
}

// The byte spans a record's field list claims, in list order.
struct span {
  int offset;
  int bytes;
};
// Walk is called with a record and a visitor, and must pass the visitor an offset and a member for
// each field. The spans come back in that order.
template <class Record, class Walk>
std::vector<span> spans_of(Walk walk) {
  // Its values do not matter: the record exists so that the walk has members to hand over.
  Record record{};
  std::vector<span> spans;
  walk(record, [&](int offset, const auto& member) {
    // sizeof on a reference gives the size of the member itself, so a uint16_t counts as 2 bytes
    // and an array as its full length. The stored width is thus taken from the member's type.
    spans.push_back({offset, static_cast<int>(sizeof member)});
  });
  return spans;
}

// Every span lies inside the record and no two share a byte.
void expect_disjoint_within(const char* record, std::vector<span> spans, int record_bytes) {
  // One slot per byte of the record, holding the index of the span that claimed it, or -1 while it
  // is free.
  std::vector<int> owner(static_cast<size_t>(record_bytes), -1);
  for (size_t i = 0; i < spans.size(); ++i) {
    const span& s = spans[i];
    // Must come before the loop below, which would index outside owner for a span that leaves the
    // record. ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(s.offset >= 0 && s.offset + s.bytes <= record_bytes) << record << " field at " << s.offset;
    for (int b = s.offset; b < s.offset + s.bytes; ++b) {
      // Spans {8, 4} and {10, 2} would be reported at bytes 10 and 11. Bytes that nobody claims
      // are not reported, so a record may have gaps.
      EXPECT_EQ(owner[static_cast<size_t>(b)], -1) << record << ": byte " << b << " claimed twice";
      owner[static_cast<size_t>(b)] = static_cast<int>(i);
    }
  }
}

TEST(Layout, SignatureAndPartitionTableSectors) {
  namespace pt = partition_table;
  namespace pe = partition_entry;
  EXPECT_EQ(signature_sector::TEXT, 0);
  EXPECT_EQ(signature_sector::TEXT_SIZE, 8);
  // "ZIZO4.1" has seven characters, so comparing 8 bytes takes in the terminating zero too.
  EXPECT_EQ(std::memcmp(signature_sector::TEXT_VALUE, "ZIZO4.1", 8), 0);
  // The numbers interlock: entry 3 starts at 52 + 3 * 64 = 244 and ends at 308, where the magic
  // begins, and four bytes of magic end at 312, the size that is cleared.
  expect_offsets("partition table", {{"word 36", pt::WORD_36, 36},
                                     {"kind", pt::KIND, 40},
                                     {"version", pt::VERSION, 44},
                                     {"state", pt::STATE, 48},
                                     {"entries", pt::ENTRIES, 52},
                                     {"entry size", pt::ENTRY_SIZE, 64},
                                     {"entry 3", pt::entry_offset(3), 52 + 3 * 64},
                                     {"magic", pt::MAGIC, 308},
                                     {"cleared", pt::CLEARED_SIZE, 312}});
  EXPECT_EQ(pt::KIND_VALUE, 3u);
  EXPECT_EQ(pt::VERSION_VALUE, 1u);
  EXPECT_EQ(pt::STATE_EMPTY, 0u);
  EXPECT_EQ(pt::STATE_VALID, 2u);
  EXPECT_EQ(pt::STATE_VALID_WITH_SIGNATURE, 3u);
  EXPECT_EQ(pt::MAGIC_VALUE, 0x55AA55AAu);
  // These offsets count from the start of an entry, not of the sector: the start field of entry 1
  // is at 52 + 64 + 48 = 164.
  expect_offsets("partition entry", {{"old header sector", pe::OLD_HEADER_SECTOR, 20},
                                     {"old end", pe::OLD_END, 36},
                                     {"in use", pe::IN_USE, 40},
                                     {"start", pe::START, 48},
                                     {"size", pe::SIZE, 56}});
  EXPECT_EQ(pe::OLD_HEADER_OFFSET, 34u);
  EXPECT_EQ(pe::OLD_END_UNIT, 4096u);
}

TEST(Layout, PartitionHeader) {
  namespace ph = partition_header;
  // Neighbouring rows check each other where fields touch. The eight work-directory words fill 192
  // to 223, and start_sector follows at 224. The whole record of 336 bytes fits in one 512-byte
  // sector.
  expect_offsets("partition header", {{"cycle", ph::CYCLE, 8},
                                      {"collision changed", ph::COLLISION_CHANGED, 9},
                                      {"status", ph::STATUS, 12},
                                      {"start_time1", ph::START_TIME1, 16},
                                      {"end_time1", ph::END_TIME1, 20},
                                      {"current_cluster", ph::CURRENT_CLUSTER, 24},
                                      {"start_cluster2", ph::START_CLUSTER2, 28},
                                      {"end_cluster2", ph::END_CLUSTER2, 32},
                                      {"start_time2", ph::START_TIME2, 36},
                                      {"end_time2", ph::END_TIME2, 40},
                                      {"sector_size", ph::SECTOR_SIZE, 44},
                                      {"sec_pre_clus", ph::SEC_PRE_CLUS, 48},
                                      {"rev_clus", ph::REV_CLUS, 56},
                                      {"index_off", ph::INDEX_OFF, 60},
                                      {"temp_off", ph::TEMP_OFF, 64},
                                      {"dir_off", ph::DIR_OFF, 68},
                                      {"data_off", ph::DATA_OFF, 72},
                                      {"total_clus", ph::TOTAL_CLUS, 76},
                                      {"e_clus", ph::E_CLUS, 80},
                                      {"type", ph::TYPE, 84},
                                      {"ud_off", ph::UD_OFF, 88},
                                      {"ud_item_size", ph::UD_ITEM_SIZE, 92},
                                      {"ud_item_total", ph::UD_ITEM_TOTAL, 96},
                                      {"ud_first_item", ph::UD_FIRST_ITEM, 100},
                                      {"ud_last_item", ph::UD_LAST_ITEM, 104},
                                      {"dev", ph::DEV, 108},
                                      {"saved_cluster", ph::SAVED_CLUSTER, 112},
                                      {"index_sync_clus", ph::INDEX_SYNC_CLUS, 116},
                                      {"previous driver", ph::PREV_DRIVER, 120},
                                      {"next driver", ph::NEXT_DRIVER, 124},
                                      {"second_dir", ph::SECOND_DIR, 136},
                                      {"part", ph::PART, 140},
                                      {"player_off", ph::PLAYER_OFF, 144},
                                      {"player_size", ph::PLAYER_SIZE, 148},
                                      {"error flag", ph::ERROR_FLAG, 152},
                                      {"collision offset", ph::COLLISION_OFF, 156},
                                      {"collision count", ph::COLLISION_COUNT, 160},
                                      {"current section", ph::CURRENT_SECTION, 164},
                                      {"collision list", ph::COLLISION_LIST, 168},
                                      {"section array", ph::SECTION_ARRAY, 172},
                                      {"cleared at mount", ph::CLEARED_AT_MOUNT, 180},
                                      {"log_off", ph::LOG_OFF, 184},
                                      {"log_size", ph::LOG_SIZE, 188},
                                      {"work-directory words", ph::WORK_DIR_WORDS, 192},
                                      {"start_sector", ph::START_SECTOR, 224},
                                      {"word 232", ph::WORK_DIR_WORD_232, 232},
                                      {"magic", ph::MAGIC, 328},
                                      {"record", ph::RECORD_SIZE, 336}});
  EXPECT_EQ(ph::MAGIC_VALUE, 0x55AA55AAu);
  EXPECT_EQ(ph::STATUS_CLOSED, 0x55u);
  EXPECT_EQ(ph::HEADER_SECTOR, 34u);
}

// The encoder puts each stored field at its literal offset, with its width.
TEST(Layout, PartitionHeaderEncoderWritesEveryFieldAtItsOffset) {
  pdp_t p{};
  // The values set here are non-zero and differ from one another, so a field that is skipped or
  // exchanged with another one shows up. Times such as 0x01020304 have four different bytes and so
  // reveal a wrong byte order as well.
  p.cycle = 0x11;
  p.status = 0x55;
  p.start_time1 = 0x01020304;
  p.end_time1 = 0x05060708;
  p.current_cluster = 0x1111;
  p.start_cluster2 = 0x2222;
  p.end_cluster2 = 0x3333;
  p.start_time2 = 0x0A0B0C0D;
  p.end_time2 = 0x0E0F1011;
  p.sector_size = 512;
  p.sec_pre_clus = 4096;
  p.rev_clus = 0x44;
  p.index_off = 0x5555;
  p.temp_off = 34;
  p.dir_off = 187;
  p.data_off = 0x6666;
  p.total_clus = 0x7777;
  // A negative value checks that the sign survives: -2 must be stored as FE FF FF FF and read back
  // as signed.
  p.e_clus = -2;
  p.type = 5;
  p.ud_off = 0x8888;
  p.ud_item_size = 16;
  p.ud_item_total = 0x80000;
  p.ud_first_item = 3;
  p.ud_last_item = 9;
  p.saved_cluster = 0x9999;
  p.index_sync_clus = 0xAAAA;
  p.second_dir = 0xBBBB;
  p.player_off = 0xCCCC;
  p.player_size = 0xDDDD;
  p.error_flag = 15;
  p.collision_off = 38;
  p.collision_count = 7;
  p.current_section = -1;
  p.log_off = 0xEEEE;
  p.log_size = 0xFFFF;
  // Gives each word its own value, 0x100 to 0x107, so that words written in the wrong order are
  // noticed.
  for (int i = 0; i < 8; ++i) p.work_dir_words[i] = 0x100u + static_cast<uint32_t>(i);
  p.work_dir_word232 = 0x12345678;
  // Starts zeroed, so a field the encoder leaves out reads as 0 and fails against its non-zero
  // value.
  uint8_t sector[512] = {};
  pdp_to_header(&p, sector);
  // Read as a single byte because byte 9 belongs to another field, the collision-changed flag.
  EXPECT_EQ(get_u8(sector, 8), 0x11);
  // Reading four bytes for this small value also checks that bytes 13 to 15 are zero.
  EXPECT_EQ(get_u32(sector, 12), 0x55u);
  EXPECT_EQ(get_u32(sector, 16), 0x01020304u);
  EXPECT_EQ(get_u32(sector, 20), 0x05060708u);
  EXPECT_EQ(get_u32(sector, 24), 0x1111u);
  EXPECT_EQ(get_u32(sector, 28), 0x2222u);
  EXPECT_EQ(get_u32(sector, 32), 0x3333u);
  EXPECT_EQ(get_u32(sector, 36), 0x0A0B0C0Du);
  EXPECT_EQ(get_u32(sector, 40), 0x0E0F1011u);
  EXPECT_EQ(get_u32(sector, 44), 512u);
  EXPECT_EQ(get_u32(sector, 48), 4096u);
  EXPECT_EQ(get_u32(sector, 56), 0x44u);
  EXPECT_EQ(get_u32(sector, 60), 0x5555u);
  EXPECT_EQ(get_u32(sector, 64), 34u);
  EXPECT_EQ(get_u32(sector, 68), 187u);
  EXPECT_EQ(get_u32(sector, 72), 0x6666u);
  EXPECT_EQ(get_u32(sector, 76), 0x7777u);
  EXPECT_EQ(get_i32(sector, 80), -2);
  EXPECT_EQ(get_i32(sector, 84), 5);
  EXPECT_EQ(get_u32(sector, 88), 0x8888u);
  EXPECT_EQ(get_u32(sector, 92), 16u);
  EXPECT_EQ(get_u32(sector, 96), 0x80000u);
  EXPECT_EQ(get_u32(sector, 100), 3u);
  EXPECT_EQ(get_u32(sector, 104), 9u);
  EXPECT_EQ(get_u32(sector, 112), 0x9999u);
  EXPECT_EQ(get_u32(sector, 116), 0xAAAAu);
  EXPECT_EQ(get_u32(sector, 136), 0xBBBBu);
  EXPECT_EQ(get_u32(sector, 144), 0xCCCCu);
  EXPECT_EQ(get_u32(sector, 148), 0xDDDDu);
  EXPECT_EQ(get_u32(sector, 152), 15u);
  EXPECT_EQ(get_u32(sector, 156), 38u);
  EXPECT_EQ(get_u32(sector, 160), 7u);
  EXPECT_EQ(get_i32(sector, 164), -1);
  EXPECT_EQ(get_u32(sector, 184), 0xEEEEu);
  EXPECT_EQ(get_u32(sector, 188), 0xFFFFu);
  // Word i sits at 192 + 4 * i, so the last one, i = 7, is at 220 and holds 0x107.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(get_u32(sector, 192 + 4 * i), 0x100u + static_cast<uint32_t>(i));
  EXPECT_EQ(get_u32(sector, 232), 0x12345678u);

  // The second record starts zeroed, so the values compared below can come from nowhere but the
  // sector. They sample a plain word, a signed one and the word at 232.
  pdp_t back{};
  pdp_from_header(&back, sector);
  EXPECT_EQ(back.current_cluster, p.current_cluster);
  EXPECT_EQ(back.e_clus, p.e_clus);
  EXPECT_EQ(back.work_dir_word232, p.work_dir_word232);
}

TEST(Layout, DirectoryItem) {
  namespace L = dir_item_layout;
  // The last row is a count, not an offset: 512 / 32 gives 16 items in a sector.
  expect_offsets("directory item", {{"item_type", L::ITEM_TYPE, 0},
                                    {"item_attr", L::ITEM_ATTR, 1},
                                    {"item_num", L::ITEM_NUM, 2},
                                    {"start_time", L::START_TIME, 4},
                                    {"end_time", L::END_TIME, 8},
                                    {"down_cluster_no", L::DOWN_CLUSTER_NO, 12},
                                    {"end_length", L::END_LENGTH, 16},
                                    {"head_length", L::HEAD_LENGTH, 18},
                                    {"up_cluster_no", L::UP_CLUSTER_NO, 20},
                                    {"first_cluster_no", L::FIRST_CLUSTER_NO, 24},
                                    {"img", L::IMG, 28},
                                    {"item_attr2", L::ITEM_ATTR2, 29},
                                    {"repeat", L::REPEAT, 30},
                                    {"reserved", L::RESERVED, 31},
                                    {"size", L::SIZE, 32},
                                    {"per sector", L::ITEMS_PER_SECTOR, 16}});
  EXPECT_EQ(L::DOWN_OPEN, 0xFFFFFFFFu);
  EXPECT_EQ(L::FIRST_DIR_START_SEC, 187u);

  dir_item_t item{};
  // Read from the highest byte down, the values count from 01 to 1F across the fields, with A2 in
  // the place of 02. Each of the first 31 bytes is therefore unique, and a misplaced one can be
  // traced to its field.
  item.item_type = 1;
  item.item_attr = 0xA2;
  item.item_num = 0x0304;
  item.start_time = 0x05060708;
  item.end_time = 0x090A0B0C;
  item.down_cluster_no = 0x0D0E0F10;
  item.end_length = 0x1112;
  item.head_length = 0x1314;
  item.up_cluster_no = 0x15161718;
  item.first_cluster_no = 0x191A1B1C;
  item.img = 0x1D;
  item.item_attr2 = 0x1E;
  item.repeat = 0x1F;
  uint8_t b[32] = {};
  dir_item_encode(&item, b);
  // Fields are stored low byte first: item_num 0x0304 becomes 04 03 at bytes 2 and 3, and
  // end_length 0x1112 becomes 12 11 at bytes 16 and 17. The final zero is the reserved byte, which
  // the test never sets.
  const uint8_t expected[32] = {0x01, 0xA2, 0x04, 0x03, 0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B, 0x0A,
                                0x09, 0x10, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x14, 0x13, 0x18, 0x17,
                                0x16, 0x15, 0x1C, 0x1B, 0x1A, 0x19, 0x1D, 0x1E, 0x1F, 0x00};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(b[i], expected[i]) << "byte " << i;
}

TEST(Layout, UserDataItemPlayerDirectoryAndHostRecords) {
  // The length 11 and the cycle offset 11 agree by design of the record: user data fills bytes 0
  // to 10 and the cycle byte comes right after it. A change to one needs a change to the other.
  expect_offsets("user-data item", {{"user data", ud_item_layout::USER_DATA, 0},
                                    {"user data length", ud_item_layout::USER_DATA_LEN, 11},
                                    {"cycle", ud_item_layout::CYCLE, 11},
                                    {"first cluster", ud_item_layout::FIRST_CLUSTER, 12},
                                    {"size", ud_item_layout::SIZE, 16}});
  // 512 / 16 gives 32 items in a sector, so the 0x80000 items of the next check take 16384
  // sectors, or 8 MiB.
  EXPECT_EQ(ud_item_layout::ITEMS_PER_SECTOR, 32u);
  EXPECT_EQ(ud_item_layout::FORMAT_ITEM_TOTAL, 0x80000u);

  namespace pd = player_dir_layout;
  // Rows from "name" to "offset" count from the start of an entry, the others from the start of
  // the directory. Seventeen slots end at 20 + 17 * 28 = 496; an eighteenth would end at 524,
  // beyond a 512-byte sector.
  expect_offsets("player directory", {{"magic", pd::MAGIC, 0},
                                      {"count", pd::COUNT, 16},
                                      {"entries", pd::ENTRIES, 20},
                                      {"entry", pd::ENTRY_BYTES, 28},
                                      {"name", pd::E_NAME, 0},
                                      {"name bytes", pd::E_NAME_BYTES, 20},
                                      {"size", pd::E_SIZE, 20},
                                      {"offset", pd::E_OFFSET, 24},
                                      {"slots", pd::SLOTS, 17}});
  // With its terminating zero the text takes 10 bytes, which fits in the 16 bytes before the
  // count.
  EXPECT_STREQ(PLAYER_DIR_MAGIC, "PLAYER2.0");

  namespace fr = find_result_layout;
  // The name takes the first 112 bytes, so its length is also the offset of the start time. Start
  // and size are 8 bytes each, which brings the record to 128.
  expect_offsets("result record", {{"name", fr::NAME, 0},
                                   {"name bytes", fr::NAME_BYTES, 112},
                                   {"start", fr::START, 112},
                                   {"size", fr::SIZE_BYTES, 120},
                                   {"record", fr::RECORD_SIZE, 128}});

  namespace wd = work_dir_layout;
  // The eight time blocks begin 32 bytes apart, from 44 up to 268, and the last one ends at 300,
  // the record size. The rows from "year" to "second" are offsets inside one block: the hour of
  // the end time is at 76 + 16 = 92.
  expect_offsets("work-directory record", {{"header words", wd::HEADER_WORDS, 0},
                                           {"word 232", wd::HEADER_WORD_232, 32},
                                           {"type", wd::TYPE, 36},
                                           {"error flag", wd::ERROR_FLAG, 40},
                                           {"start", wd::time_offset(wd::START), 44},
                                           {"end", wd::time_offset(wd::END), 76},
                                           {"word 3", wd::time_offset(wd::SECTION1_START), 108},
                                           {"word 4", wd::time_offset(wd::SECTION1_END), 140},
                                           {"word 6", wd::time_offset(wd::SECTION2_START), 172},
                                           {"word 7", wd::time_offset(wd::SECTION2_END), 204},
                                           {"spare 1", wd::time_offset(wd::SPARE1), 236},
                                           {"spare 2", wd::time_offset(wd::SPARE2), 268},
                                           {"year", wd::T_YEAR, 0},
                                           {"month", wd::T_MONTH, 4},
                                           {"day", wd::T_DAY, 8},
                                           {"hour", wd::T_HOUR, 16},
                                           {"minute", wd::T_MINUTE, 20},
                                           {"second", wd::T_SECOND, 24},
                                           {"record", wd::RECORD_SIZE, 300}});
  // The size is defined in two places, and both must stay at 300.
  EXPECT_EQ(WORK_DIR_BYTES, 300u);
}

// The decoders and encoders walk one field list per record; a slip in it
// (a field given a neighbour's offset, a wider type) shows as an overlap.
TEST(Layout, FieldListsClaimEachByteOnce) {
  // The generic lambda is needed because a function template cannot be passed as an argument by
  // its bare name.
  std::vector<span> header = spans_of<pdp_t>([](auto& p, auto&& f) { for_each_header_field(p, f); });
  // A field dropped from the list would cause no overlap, so the count guards against that. Adding
  // a stored field means raising this number.
  EXPECT_EQ(header.size(), 42u);
  // These four-byte words are not part of the 42 counted above. They are added after the count so
  // that a field placed on top of one is still reported.
  for (int offset : HEADER_POINTER_WORDS) header.push_back({offset, 4});
  // The header may have unclaimed bytes, so here the spans are checked just for overlap and for
  // staying within 336 bytes.
  expect_disjoint_within("partition header", header, 336);

  const std::vector<span> item = spans_of<dir_item_t>(
      [](auto& i, auto&& f) { for_each_dir_item_field(i, f); });
  expect_disjoint_within("directory item", item, 32);
  // Adding up widths proves full coverage only together with the check before it: spans that stay
  // inside 32 bytes, share none and add up to 32 leave no gap.
  int covered = 0;
  for (const span& s : item) covered += s.bytes;
  EXPECT_EQ(covered, 32) << "every byte of a directory item is a field";
}

}  // namespace
