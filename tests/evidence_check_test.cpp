// The pieces that check evidence again: MD5 and SHA-1 against the standard
// vectors, the three hashes of one pass, the JSON reader that reads reports
// back, and the history a folder keeps of its reports.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "core/evidence_hash.h"
#include "core/json_read.h"
#include "core/md5.h"
#include "core/report_history.h"
#include "core/sha1.h"
#include "core/sha256.h"
#include "temp_dir.h"

namespace {
struct vector_case {
  std::string input;
  const char *md5, *sha1;
};

// The cases that copy this string are built inside the test body, after this file's constants have
// been initialised.
const std::string MILLION_A(1000000, 'a');

TEST(EvidenceHashes, Md5AndSha1GiveTheStandardVectorsWhateverThePieces) {
  const vector_case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
      {MILLION_A, "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const vector_case& c : cases) {
    // Cut to 20 characters so that a failure does not print the million-byte input; substr at 0 is
    // also valid for the empty string.
    SCOPED_TRACE(c.input.substr(0, 20));
    // The digest must not depend on where the input is cut. Both hashes work on 64-byte blocks: 1
    // and 7 leave partly filled blocks between calls, 64 matches a block, and size() + 1 passes
    // everything in one call. With pieces of 7, the 80-byte vector arrives as eleven pieces and a
    // last one of 3 bytes.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}, c.input.size() + 1}) {
      md5_hash md5;
      // Passing false makes the second SHA-1 work without the processor's SHA instructions, so
      // both code paths are held to the same vectors.
      sha1_hash sha1, sha1_portable(false);
      for (size_t at = 0; at < c.input.size(); at += piece) {
        const size_t n = std::min(piece, c.input.size() - at);
        md5.update(c.input.data() + at, n);
        sha1.update(c.input.data() + at, n);
        sha1_portable.update(c.input.data() + at, n);
      }
      EXPECT_EQ(md5_hash::hex(md5.finish()), c.md5) << piece;
      EXPECT_EQ(sha1_hash::hex(sha1.finish()), c.sha1) << piece;
      EXPECT_EQ(sha1_hash::hex(sha1_portable.finish()), c.sha1) << piece << " without the SHA instructions";
      // The break comes after the first piece size, so the million bytes are fed one at a time.
      if (c.input.size() > 100000) break;  // one way of feeding is enough for the long one
    }
  }
}

TEST(EvidenceHashes, OnePassGivesEachHashOfTheWholeStream) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string bytes(9 * 1048576 + 333, '\0');  // more than the ring holds, a piece not a whole slot
  for (char& c : bytes) c = static_cast<char>(random());
  triple_hasher hasher;
  // Each piece is 1572864 bytes: six of them make 9437184, and the seventh carries the remaining
  // 333, so the stream ends on a short piece.
  for (size_t at = 0; at < bytes.size(); at += 3 * 1048576 / 2)
    hasher.feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                std::min<size_t>(3 * 1048576 / 2, bytes.size() - at));
  const evidence_hashes h = hasher.finish();
  // The reference digests come from the single hash classes, each given the whole buffer in one
  // call.
  md5_hash md5;
  sha1_hash sha1;
  sha256_hash sha256;
  md5.update(bytes.data(), bytes.size());
  sha1.update(bytes.data(), bytes.size());
  sha256.update(bytes.data(), bytes.size());
  EXPECT_EQ(h.bytes, bytes.size());
  EXPECT_EQ(h.md5, md5_hash::hex(md5.finish()));
  EXPECT_EQ(h.sha1, sha1_hash::hex(sha1.finish()));
  EXPECT_EQ(h.sha256, sha256_hash::hex(sha256.finish()));

  // finish() without any feed() must still return, with the digest of the empty message.
  triple_hasher empty;
  EXPECT_EQ(empty.finish().md5, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(JsonRead, ReadsWhatTheReportsWrite) {
  json_value v;
  std::string error;
  ASSERT_TRUE(parse_json(R"({"case": {"case": "a \"b\"\n\u00e9\ud83d\ude00", "n": [1, -2.5e1, true, null]},
                            "empty": {}, "list": []})",
                         &v, &error))
      << error;
  EXPECT_EQ(v["case"]["case"].str(), "a \"b\"\n\xc3\xa9\xf0\x9f\x98\x80");
  ASSERT_EQ(v["case"]["n"].items.size(), 4u);
  EXPECT_EQ(v["case"]["n"].items[1].number_value, -25);
  EXPECT_TRUE(v["case"]["n"].items[2].flag);
  // Looking up an absent key gives a value that can be indexed again and reads as empty text, so a
  // chain of lookups needs no check at each step.
  EXPECT_EQ(v["missing"]["deeper"].str(), "");
  EXPECT_EQ(v["empty"].kind, json_value::object);
  for (const char* bad : {"", "{", "{\"a\" 1}", "[1,]", "\"open", "tru", "{} x", "\"\\q\""}) {
    // Cleared each time so that a message from the previous input cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(parse_json(bad, &v, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  // The brackets balance, so nesting depth is the only reason to refuse this input.
  EXPECT_FALSE(parse_json(std::string(100, '[') + std::string(100, ']'), &v, &error)) << "too deep";
}

TEST(ReportHistory, EarlierReportsAreKeptNumberedAndTheHistoryGrows) {
  temp_dir dir;
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int kept = -1;
  std::string error;
  ASSERT_TRUE(keep_earlier_reports(dir.path(), &kept, &error)) << error;
  EXPECT_EQ(kept, 0) << "nothing to keep";
  for (const int round : {1, 2}) {
    const std::string name = round == 1 ? "C1" : "C2";
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the next call reads it.
    std::ofstream(dir.file("reclift-report.html")) << "page " << round;
    std::ofstream(dir.file("reclift-report.json")) << "{\"case\": {\"case\": \"" << name << "\"}}";
    EXPECT_EQ(previous_case_fields(dir.path()).case_name, name);
    ASSERT_TRUE(keep_earlier_reports(dir.path(), &kept, &error)) << error;
    // kept is the number given to the round's reports, not a count of files: each round keeps two
    // files, yet the second gives 2.
    EXPECT_EQ(kept, round);
  }
  // Sorted by number, then html before json, so the first entry is the page of round 1 and the
  // last is the JSON of round 2.
  const std::vector<report_file> files = earlier_reports(dir.path());
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].name, "reclift-report.1.html");
  EXPECT_EQ(files[3].name, "reclift-report.2.json");
  sha256_hash h;
  // The digest of the six bytes written in round 1 shows that keeping a report leaves its content
  // unchanged.
  h.update("page 1", 6);
  EXPECT_EQ(files[0].sha256, sha256_hash::hex(h.finish()));
  EXPECT_EQ(previous_case_fields(dir.path()).case_name, "") << "no current report";

  // The comma and the quotes in the detail must survive being written and read back without
  // splitting the field.
  ASSERT_TRUE(append_history(dir.path(), {"t1", "verify", "failed", "1 changed, x,\"y\""}, &error)) << error;
  ASSERT_TRUE(append_history(dir.path(), {"t2", "report", "ok", ""}, &error)) << error;
  const std::vector<history_entry> rows = read_history(dir.path());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].detail, "1 changed, x,\"y\"");
  EXPECT_EQ(rows[1].action, "report");
}
}  // namespace
