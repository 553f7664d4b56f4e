// The artifacts of a download: every entry ends with its copy's artifact,
// exporters run on whole copies only, their artifacts reach the manifest's
// columns, and one that is not made ends the download in "IO Error!".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "core/download_worker.h"
#include "core/exporter.h"
#include "core/manifest.h"
#include "core/sha256.h"
#include "fake_adapter.h"
#include "manifest_reader.h"
#include "temp_dir.h"

namespace {
// The lambda runs while statics are initialised, before any test body. tzset makes the C library
// take up the new TZ, so local-time conversions give the same result on any machine.
const bool utc_clock = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

std::string hex_of(const std::vector<uint8_t>& bytes) {
  sha256_hash h;
  h.update(bytes.data(), bytes.size());
  return sha256_hash::hex(h.finish());
}

// Writes NAME.twin beside each copy it is given, holding the copy's name;
// a copy whose name is in refuse gets a failed artifact instead.
class twin_export : public exporter {
 public:
  // Fill this before the download starts: make reads it without the lock.
  std::set<std::string> refuse;
  const char* name() const override { return "twin"; }
  const char* title() const override { return "Twin"; }
  const char* extension() const override { return ".twin"; }
  // The run asks for three jobs, so what make records is guarded. The name goes into seen_ before
  // the refusal check, so seen() lists refused copies too.
  artifact make(const export_input& input) const override {
    const std::string file = input.copy.item->entry.result.name;
    {
      // The inner block ends the lock before the file work below, so one copy's writing does not
      // hold up another's.
      const std::lock_guard<std::mutex> held(mutex_);
      seen_.insert(file);
    }
    artifact a;
    a.exporter = name();
    // The status is left as a new artifact has it; ok is set only on the last path through this
    // method.
    if (refuse.count(file)) {
      a.reason = "no twin for " + file;
      return a;
    }
    // The artifact's path is relative to the destination, as the copy's own is; path_below joins
    // the two wherever the file is touched.
    a.path = "twins/" + file + extension();
    std::filesystem::create_directories(path_below(input.destination, "twins"));
    // The unnamed stream closes at the end of this statement, so the file is written out before
    // the artifact is marked ok.
    std::ofstream(path_below(input.destination, a.path)) << file;
    a.bytes = file.size();
    a.sha256 = hex_of(std::vector<uint8_t>(file.begin(), file.end()));
    a.status = artifact_status::ok;
    return a;
  }
  std::set<std::string> seen() const {
    const std::lock_guard<std::mutex> held(mutex_);
    return seen_;
  }

 private:
  // Both members are mutable because make is const in the exporter interface but has to record
  // what it saw.
  mutable std::mutex mutex_;
  mutable std::set<std::string> seen_;
};

// Three recordings of channel 1 on 2011-06-23; the second does not open
// unless all open.
struct exports_fixture {
  fake_adapter fake;
  temp_dir dir;
  std::vector<fake_recording> recs;
  // run hands out pointers into this vector, so nothing may be added once a download has them.
  std::vector<held_entry> held;
  twin_export twin;

  explicit exports_fixture(bool all_open = false) {
    fake.add_partition(0, {2011, 6, 23, 0, 0, 0}, {2011, 6, 23, 23, 59, 59});
    for (int i = 0; i < 3; ++i) {
      fake_recording r;
      r.start = {2011, 6, 23, 8 + i, 0, 0};
      r.end_hour = 8 + i;
      r.end_minute = 30;
      r.cluster = 0x100 + static_cast<uint32_t>(i);
      // Sizes are 3000, 4000 and 5000 bytes, filled with 'a', 'b' and 'c', so a copy or hash given
      // to the wrong entry cannot match.
      r.data.assign(3000 + 1000 * static_cast<size_t>(i), static_cast<uint8_t>('a' + i));
      r.fail_open = !all_open && i == 1;
      // The recording that add gives back is the one kept, and the entries below take their names
      // from it.
      recs.push_back(fake.add(r));
    }
    for (const fake_recording& r : recs) {
      held_entry h;
      recording_entry& e = h.entry;
      e.start_year = 2011;
      e.start_month = 6;
      e.start_day = 23;
      e.start_hour = r.start.hour;
      e.end_year = 2011;
      e.end_month = 6;
      e.end_day = 23;
      e.end_hour = r.end_hour;
      e.end_minute = r.end_minute;
      std::snprintf(e.result.name, sizeof e.result.name, "%s", r.name().c_str());
      e.result.size = r.data.size();
      h.checked = 1;
      held.push_back(h);
    }
  }

  // Runs a hashing download with the twin exporter to its end.
  download_outcome run(download_worker& w) {
    // Only pointers to the adapter and the exporter go into the options, so the fixture must
    // outlive the download.
    download_worker::options o;
    o.io = &fake.io();
    o.hash = true;
    o.jobs = 3;
    o.exports = {&twin};
    std::vector<const held_entry*> items;
    for (const held_entry& h : held) items.push_back(&h);
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns an outcome.
    EXPECT_TRUE(w.start(items, dir.path(), o)) << w.start_error();
    w.wait();
    return w.outcome();
  }
};
}  // namespace

TEST(DownloadExports, EveryEntryEndsWithItsCopysArtifactAndExportersSeeWholeCopiesOnly) {
  exports_fixture f;
  download_worker w;
  EXPECT_EQ(f.run(w), download_outcome::io_error) << "the second recording does not open";
  ASSERT_EQ(w.reports().size(), 3u);
  // Disk and partition count from 0 in the folder name and the channel from 1, so the default
  // entry lands in 001.
  const std::string folder = "Disk00_Part00/2011-06-23/001/";
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const copy_report& r = w.reports()[i];
    // Stops the test before artifacts[0] is read from an empty list.
    ASSERT_FALSE(r.artifacts.empty());
    const artifact& copy = r.artifacts[0];
    EXPECT_EQ(copy.exporter, "copy");
    EXPECT_EQ(copy.reason, r.reason);
    // The entry with i == 1 is the one that fails to open: it still has its copy artifact, with an
    // empty path and the report's reason.
    if (i == 1) {
      EXPECT_EQ(copy.status, artifact_status::failed);
      EXPECT_EQ(copy.path, "") << "nothing was written";
      EXPECT_EQ(r.artifacts.size(), 1u) << "no exporter runs on a failed copy";
      continue;
    }
    EXPECT_EQ(copy.status, artifact_status::ok);
    EXPECT_EQ(copy.path, folder + f.held[i].entry.result.name) << "relative to the destination";
    // Joining the relative path to the destination must give back exactly the path in the report.
    EXPECT_EQ(path_below(f.dir.path(), copy.path), r.dest_path);
    EXPECT_EQ(copy.bytes, f.recs[i].data.size());
    EXPECT_EQ(copy.sha256, hex_of(f.recs[i].data));
    ASSERT_EQ(r.artifacts.size(), 2u);
    EXPECT_EQ(r.artifacts[1].exporter, "twin");
    EXPECT_EQ(r.artifacts[1].status, artifact_status::ok);
  }
  // Comparing sets leaves out the order in which parallel jobs reach the exporter. The second name
  // would show up here if make had been called for the failed copy.
  EXPECT_EQ(f.twin.seen(), (std::set<std::string>{f.held[0].entry.result.name, f.held[2].entry.result.name}));
}

TEST(DownloadExports, TheManifestCarriesEachExportersColumns) {
  exports_fixture f;
  download_worker w;
  f.run(w);
  const std::string manifest = f.dir.path() + "/" + MANIFEST_FILE_NAME;
  const std::vector<std::string> columns = manifest_columns(manifest);
  // Keeps end() - 3 below inside the vector.
  ASSERT_GE(columns.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(columns.end() - 3, columns.end()),
            (std::vector<std::string>{"twin", "twin_sha256", "twin_status"}));
  const std::vector<manifest_row> rows = manifest_rows(manifest);
  ASSERT_EQ(rows.size(), 3u);
  // The artifact's own path is relative, but the manifest cell holds it joined to the destination.
  const std::string twin0 = f.dir.path() + "/twins/" + f.held[0].entry.result.name + ".twin";
  EXPECT_EQ(rows[0].at("twin"), twin0) << "a path the reader can open";
  EXPECT_EQ(rows[0].at("twin_status"), "ok");
  // The hash is taken from the bytes on disk, so it also checks the one that make worked out from
  // the name alone.
  std::ifstream in(twin0);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rows[0].at("twin_sha256"), hex_of(std::vector<uint8_t>(written.begin(), written.end())));
  // at() throws for a missing column, so an empty string here means that the column exists and its
  // cell is blank.
  for (const char* column : {"twin", "twin_sha256", "twin_status"})
    EXPECT_EQ(rows[1].at(column), "") << "a failed copy has no artifact of the exporter";
}

TEST(DownloadExports, AnArtifactNotMadeEndsTheDownloadInIoErrorWithItsReason) {
  const struct {
    bool refuse_first;
    download_outcome outcome;
  } cases[] = {{false, download_outcome::complete}, {true, download_outcome::io_error}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refuse_first);
    // With all three recordings opening, the exporter's refusal is the only thing that can change
    // the outcome between the two cases.
    exports_fixture f(true);
    if (c.refuse_first) f.twin.refuse.insert(f.held[0].entry.result.name);
    download_worker w;
    EXPECT_EQ(f.run(w), c.outcome);
    for (const copy_report& r : w.reports()) EXPECT_EQ(r.status, copy_status::ok) << "every copy is whole";
    const std::vector<manifest_row> rows = manifest_rows(f.dir.path() + "/" + MANIFEST_FILE_NAME);
    ASSERT_EQ(rows.size(), 3u);
    // The status cell holds "ok" or the reason itself, not a separate word for failure.
    EXPECT_EQ(rows[0].at("twin_status"),
              c.refuse_first ? "no twin for " + std::string(f.held[0].entry.result.name) : "ok");
    EXPECT_EQ(rows[0].at("twin").empty(), c.refuse_first);
  }
}

// Every exporter's columns are its own: none repeats another's or a fixed one.
TEST(DownloadExports, ExporterColumnsNeverCollide) {
  manifest_extras extras;
  extras.offset.given = true;
  extras.exports = derived_exporters();
  std::string header = manifest_header_line(extras);
  // The first newline must also be the last character, which rules out a second line; pop_back
  // then drops it so that it does not stick to the last name.
  ASSERT_EQ(header.find('\n'), header.size() - 1) << "the header is the first line";
  header.pop_back();
  std::set<std::string> names;
  size_t count = 0;
  // Splits at commas. For "a,b" (size 3) at goes 0, 2, 4 and count ends at 2. The <= also counts
  // an empty name after a trailing comma, and min turns "no more commas" into the end of the text.
  for (size_t at = 0; at <= header.size(); ++count) {
    const size_t comma = std::min(header.find(',', at), header.size());
    names.insert(header.substr(at, comma - at));
    at = comma + 1;
  }
  // A repeated name enters the set once but is counted twice, so the two numbers differ.
  EXPECT_EQ(names.size(), count) << header;
  // Compares addresses: the copy exporter is one shared object and stands first in the list.
  EXPECT_EQ(all_exporters().front(), &copy_exporter());
  EXPECT_TRUE(names.count("playable") && names.count("playable_sha256") && names.count("playable_status"));
}

// A manifest row read back gives the artifacts its exporter columns name,
// and none where an exporter made nothing or was not asked for.
TEST(DownloadExports, AManifestRowGivesBackItsExports) {
  const struct {
    const char* what;
    std::map<std::string, std::string> row;
    size_t made;
    artifact_status status;
    const char* reason;
  } cases[] = {
      {"made",
       {{"playable", "/out/a.mp4"}, {"playable_sha256", "ab12"}, {"playable_status", "ok"}},
       1,
       artifact_status::ok,
       ""},
      {"not made",
       {{"playable", ""}, {"playable_sha256", ""}, {"playable_status", "not playable: x"}},
       1,
       artifact_status::failed,
       "not playable: x"},
      {"nothing made",
       {{"playable", ""}, {"playable_sha256", ""}, {"playable_status", ""}},
       0,
       artifact_status::failed,
       ""},
      {"not asked for", {{"destination", "/out/a.dav"}}, 0, artifact_status::failed, ""},
  };
  // A status cell other than "ok" gives a failed artifact with the cell as its reason, while three
  // blank cells give none. That is how "tried and failed" stays apart from "never ran".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<artifact> made = exports_of_row(c.row);
    ASSERT_EQ(made.size(), c.made);
    if (made.empty()) continue;
    EXPECT_EQ(made[0].exporter, "playable");
    EXPECT_EQ(made[0].path, c.row.at("playable"));
    EXPECT_EQ(made[0].sha256, c.row.at("playable_sha256"));
    EXPECT_EQ(made[0].status, c.status);
    EXPECT_EQ(made[0].reason, c.reason);
    // Closes the circle: the artifact read from a row must produce the same status cell again.
    EXPECT_EQ(export_status_cell(&made[0]), c.row.at("playable_status")) << "written back as read";
  }
}
