// The read paths under a failing disk, in the manner of SQLite's I/O-error
// tests: for the listing, a stream read (cat), a download and the recover
// scan, the N-th sector read fails for N = 1, 2, ... until no fault fires,
// once transient (that read only) and once persistent (its first sector
// for ever). Each time: the operation ends, a listing short of the whole
// names why, every byte read is the recording's, a download keeps every
// readable byte and its manifest says what each file is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "adapt/find_result_layout.h"
#include "adapt_disk.h"
#include "core/core_lock.h"
#include "core/disk_notes.h"
#include "core/download_worker.h"
#include "core/manifest.h"
#include "core/recovered.h"
#include "mount_fixture.h"
#include "print_capture.h"
#include "qv.h"
#include "temp_dir.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/mount.h"

namespace {
// Fails the n-th read that reaches the disk: that read alone (transient),
// or every later read of its first sector too (persistent).
struct fault {
  int n = 0;
  bool persistent = false;
  int reads = 0;
  bool fired = false;
  std::set<uint64_t> bad;
  disk_io_entry below{};
};
fault* g_fault = nullptr;

int faulty_read(unsigned disk, unsigned count, uint64_t sector, void* buffer) {
  fault& f = *g_fault;
  if (++f.reads == f.n) {
    f.fired = true;
    if (f.persistent) f.bad.insert(sector);
    return -1;
  }
  auto touched = f.bad.lower_bound(sector);
  if (touched != f.bad.end() && *touched < sector + count) return -1;
  return f.below.read(disk, count, sector, buffer);
}

struct fault_binding {
  explicit fault_binding(fault* f) {
    f->below = g_disk_io;
    g_fault = f;
    g_disk_io.read = faulty_read;
  }
  ~fault_binding() {
    g_disk_io = g_fault->below;
    g_fault = nullptr;
  }
};

const char* CHANNEL = "/mnt/idea0/2012-03-14/001/";

std::vector<find_result> listing() {
  std::vector<find_result> out;
  uint8_t raw[find_result_layout::RECORD_SIZE];
  const intptr_t h = qv_findfirst((std::string(CHANNEL) + "*").c_str(), raw);
  if (h == -1) return out;
  do {
    out.push_back(find_result_decode(raw));
  } while (qv_findnext(h, raw) == 0 && out.size() < 100);
  qv_findclose(h);
  return out;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Three recordings of channel 1, small enough that a loop over every read
// of an operation stays short.
struct small_disk {
  adapt_disk image{12000, 8};
  std::vector<adapt_recording> recordings;
  small_disk() {
    const uint32_t starts[] = {0, 6, 13};
    const uint32_t sizes[] = {6, 7, 4};
    for (int i = 0; i < 3; ++i) {
      recordings.push_back({.first_cluster = image.cluster(starts[i]),
                            .clusters = sizes[i],
                            .start_time = pack_time(12, 3, 14, 8 + i, 0, 0)});
      image.add(recordings.back());
    }
    image.mount();
  }
  // The partition mounted again, through whatever binding is in place now.
  bool remount() {
    reset_core_state();
    const bool mounted = qv_fs_mount(0, 0) == 0;
    build_all_chains();
    return mounted;
  }
  const adapt_recording* by_name(const std::string& name) const {
    for (const adapt_recording& r : recordings) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "[@%x]", r.first_cluster);
      if (name.find(hex) != std::string::npos) return &r;
    }
    return nullptr;
  }
};

using operation = void (*)(small_disk& d, bool mounted, const fault& f);

// The listing: whole, or what is missing is named (a system-area note, or
// the partition did not mount).
void check_listing(small_disk& d, bool mounted, const fault&) {
  const size_t listed = mounted ? listing().size() : 0;
  if (listed < d.recordings.size()) {
    EXPECT_TRUE(!mounted || !unreadable_area_notes(0).empty())
        << listed << " of " << d.recordings.size() << " listed and nothing named";
  }
}

// Each listed recording read to its end: every byte read is its own.
void check_stream_reads(small_disk& d, bool mounted, const fault&) {
  if (!mounted) return;
  for (const find_result& r : listing()) {
    const adapt_recording* rec = d.by_name(r.name);
    ASSERT_NE(rec, nullptr) << r.name;
    const std::vector<uint8_t> want = d.image.stream_of(*rec);
    file_rec* s = qv_fopen((std::string(CHANNEL) + r.name).c_str(), "rb");
    if (!s) continue;
    std::vector<uint8_t> got(want.size() + 4096);
    size_t done = 0;
    for (size_t n; done < got.size() && (n = qv_fread(got.data() + done, 1, 4096, s)) > 0;) done += n;
    qv_fclose(s);
    ASSERT_LE(done, want.size()) << r.name;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(done), want.begin())) << r.name;
  }
}

// A download of what is listed: a whole copy is the stream, a partial one
// is the stream but for zeros in its holes, a failed one has no final
// name; the manifest has one row per entry saying which.
void check_download(small_disk& d, bool mounted, const fault&) {
  if (!mounted) return;
  std::vector<held_entry> held;
  for (const find_result& r : listing()) {
    held_entry e;
    e.entry.start_year = 2012;
    e.entry.start_month = 3;
    e.entry.start_day = 14;
    e.entry.result = r;
    e.checked = 1;
    held.push_back(e);
  }
  std::vector<const held_entry*> items;
  for (const held_entry& e : held) items.push_back(&e);
  temp_dir dest;
  download_worker worker;
  download_worker::options options;
  options.hash = true;
  options.jobs = 2;
  ASSERT_TRUE(worker.start(items, dest.path(), options));
  worker.wait();
  for (const copy_report& r : worker.reports()) {
    const adapt_recording* rec = d.by_name(r.item->entry.result.name);
    ASSERT_NE(rec, nullptr);
    const std::vector<uint8_t> want = d.image.stream_of(*rec);
    const std::vector<uint8_t> got = read_file(r.dest_path);
    if (r.status == copy_status::ok) {
      EXPECT_TRUE(got == want) << r.dest_path;
    } else if (r.status == copy_status::partial) {
      ASSERT_EQ(got.size(), want.size()) << r.dest_path;
      ASSERT_FALSE(r.holes.empty());
      std::vector<uint8_t> expect = want;
      for (const byte_range& h : r.holes)
        std::fill(expect.begin() + static_cast<long>(h.offset),
                  expect.begin() + static_cast<long>(h.offset + h.length), 0);
      EXPECT_TRUE(got == expect) << r.dest_path;
    } else {
      EXPECT_FALSE(std::filesystem::exists(r.dest_path)) << r.dest_path << " failed under its final name";
      EXPECT_FALSE(r.reason.empty()) << r.dest_path;
    }
  }
  // The manifest: a header and one row per entry, in order, each with its status.
  std::ifstream manifest(dest.path() + "/" + MANIFEST_FILE_NAME);
  std::vector<std::string> lines;
  for (std::string line; std::getline(manifest, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), worker.reports().size() + 1);
  for (size_t i = 0; i < worker.reports().size(); ++i) {
    const copy_report& r = worker.reports()[i];
    const char* status = r.status == copy_status::ok        ? ",ok,"
                         : r.status == copy_status::partial ? ",partial,"
                                                            : ",failed,";
    EXPECT_NE(lines[i + 1].find(status), std::string::npos) << lines[i + 1];
  }
}

// The recover scan ends, and finds no more than the disk holds.
void check_recover(small_disk& d, bool mounted, const fault&) {
  if (!mounted) return;
  EXPECT_LE(scan_recovered(0).size(), d.recordings.size());
}

void run_fault_loop(operation op, bool persistent) {
  small_disk d;
  install_core_lock_hooks();
  for (int n = 1;; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + (persistent ? ", persistent" : ", transient"));
    fault f;
    f.n = n;
    f.persistent = persistent;
    print_capture quiet;
    fault_binding binding(&f);
    const bool mounted = d.remount();
    op(d, mounted, f);
    if (!f.fired) break;
    ASSERT_LT(n, 2000) << "the operation never ends";
    if (testing::Test::HasFatalFailure()) return;
  }
}

struct loop_case {
  const char* name;
  operation op;
};
const loop_case CASES[] = {{"listing", check_listing},
                           {"cat", check_stream_reads},
                           {"download", check_download},
                           {"recover", check_recover}};

TEST(FaultLoop, EveryReadFailsOnceTransiently) {
  for (const loop_case& c : CASES) {
    SCOPED_TRACE(c.name);
    run_fault_loop(c.op, false);
  }
}

TEST(FaultLoop, EveryReadFailsPersistently) {
  for (const loop_case& c : CASES) {
    SCOPED_TRACE(c.name);
    run_fault_loop(c.op, true);
  }
}
}  // namespace
