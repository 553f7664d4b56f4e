// listing_scale_bench IMAGE [DAY [CHANNEL]]: start-up, the day listing and
// one channel's listing of one day on an image (interleaved-image makes
// recorder-sized ones), each timed in the process after a fresh start-up,
// with the reads it makes (count, bytes, jumps of more than 1 MiB, and the
// time they would take on a spinning disk: 8 ms per jump plus 150 MB/s).
// Each listing is set against a plain read of the sectors it needs: those
// the disk scans touch when the memory copies are off, each read once, in
// ascending order, contiguous ones in one request of up to 1 MiB; timed
// both repeated (the pages' kernel bookkeeping in the processor's caches)
// and, as the listing is, right after a fresh start-up.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/print.h"
#include "core/disk_access.h"
#include "file/dir_memo.h"
#include "file/index_mirror.h"
#include "qv.h"
#include "sektal.h"
#include "volume/cache.h"

namespace {
constexpr int RUNS = 9;
constexpr uint64_t MAX_REQUEST = 2048;

struct request {
  uint64_t sector;
  unsigned count;
};
std::vector<request> g_requests;
disk_read_fn g_read_below = nullptr;

int counting_read(unsigned disk, unsigned count, uint64_t sector, void* buffer) {
  g_requests.push_back({sector, count});
  return g_read_below(disk, count, sector, buffer);
}

void discard(const char*, void*) {}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string read_summary(const std::vector<request>& reqs) {
  uint64_t bytes = 0, jumps = 0, last = 0;
  for (size_t i = 0; i < reqs.size(); ++i) {
    const uint64_t off = reqs[i].sector * 512, size = reqs[i].count * 512ull;
    if (i > 0 && (off > last + (1u << 20) || off + size + (1u << 20) < last)) ++jumps;
    bytes += size;
    last = off + size;
  }
  char text[160];
  std::snprintf(text, sizeof text, "%zu reads, %.2f MB, %llu jumps, %.2f s modeled", reqs.size(), bytes / 1e6,
                static_cast<unsigned long long>(jumps), jumps * 0.008 + bytes / 150e6);
  return text;
}

void start_up() {
  open_drives();
  set_fs_adapt(1);
  int mounted = 0;
  const uint32_t no_shutdown = 0;
  qv_file_sys_init(&mounted, &no_shutdown);
}

// Lists a pattern to the end, asking for the suspect state of each
// recording as the command line's ls does; the number of entries.
int list_all(const std::string& pattern) {
  uint8_t result[128];
  char reason[256];
  const intptr_t handle = qv_findfirst(pattern.c_str(), result);
  if (handle == -1) return 0;
  int found = 0;
  do {
    qv_findsuspect(handle, reason, sizeof reason);
    ++found;
  } while (qv_findnext(handle, result) == 0);
  qv_findclose(handle);
  return found;
}

// The distinct sectors a listing reads with the memory copies off.
std::set<uint64_t> needed_sectors(const std::string& pattern) {
  index_mirror_set_enabled(false);
  dir_memo_set_enabled(false);
  start_up();
  g_requests.clear();
  list_all(pattern);
  std::set<uint64_t> sectors;
  for (const request& r : g_requests)
    for (unsigned i = 0; i < r.count; ++i) sectors.insert(r.sector + i);
  index_mirror_set_enabled(true);
  dir_memo_set_enabled(true);
  return sectors;
}

// The sectors, ascending, contiguous ones in one request.
std::vector<request> plain_plan(const std::set<uint64_t>& sectors) {
  std::vector<request> plan;
  for (uint64_t s : sectors) {
    if (!plan.empty() && plan.back().sector + plan.back().count == s && plan.back().count < MAX_REQUEST)
      ++plan.back().count;
    else
      plan.push_back({s, 1});
  }
  return plan;
}

// Median time of a plain read of the plan, run after run, or each run
// after a fresh start-up.
double plain_read_ms(const std::string& path, const std::vector<request>& plan, bool after_start_up) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<uint8_t> buffer(MAX_REQUEST * 512);
  std::vector<double> times;
  for (int run = 0; run < RUNS; ++run) {
    if (after_start_up) start_up();
    const auto start = std::chrono::steady_clock::now();
    for (const request& r : plan)
      if (::pread(fd, buffer.data(), r.count * 512ull, static_cast<off_t>(r.sector * 512)) < 0) break;
    times.push_back(ms_since(start));
  }
  ::close(fd);
  return median(times);
}

// Median time of start-up and of the listing after it; the reads of the
// last run of each.
void measure(const std::string& what, const std::string& pattern, const std::string& path) {
  std::vector<double> startup_times, listing_times, again_times;
  std::vector<request> startup_reads, listing_reads;
  int entries = 0;
  for (int run = 0; run < RUNS; ++run) {
    g_requests.clear();
    auto start = std::chrono::steady_clock::now();
    start_up();
    startup_times.push_back(ms_since(start));
    startup_reads = g_requests;
    g_requests.clear();
    start = std::chrono::steady_clock::now();
    entries = list_all(pattern);
    listing_times.push_back(ms_since(start));
    listing_reads = g_requests;
    start = std::chrono::steady_clock::now();
    list_all(pattern);
    again_times.push_back(ms_since(start));
  }
  const std::set<uint64_t> sectors = needed_sectors(pattern);
  const std::vector<request> plan = plain_plan(sectors);
  const double plain = plain_read_ms(path, plan, false);
  const double plain_cold = plain_read_ms(path, plan, true);
  const double listing = median(listing_times);
  std::printf("%s (%s): %d entries\n", what.c_str(), pattern.c_str(), entries);
  std::printf("  start-up: %.2f ms, %s\n", median(startup_times), read_summary(startup_reads).c_str());
  std::printf("  listing:  %.2f ms, %s\n", listing, read_summary(listing_reads).c_str());
  std::printf("  the same listing again (copies and kept sectors in memory): %.2f ms\n", median(again_times));
  std::printf("  plain read of the %zu sectors it needs (%zu requests): %.2f ms; listing / plain = %.2f\n",
              sectors.size(), plan.size(), plain, listing / plain);
  std::printf("  the same plain read right after a start-up: %.2f ms; listing / plain = %.2f\n", plain_cold,
              listing / plain_cold);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: listing_scale_bench IMAGE [YYYY-MM-DD [CHANNEL]]\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string day = argc > 2 ? argv[2] : "2024-03-15";
  char channel[8];
  std::snprintf(channel, sizeof channel, "%03d", argc > 3 ? std::atoi(argv[3]) : 1);
  choose_drives({path});
  choose_read_only(true);
  fs_set_print_sink(discard, nullptr);
  start_up();
  g_read_below = g_disk_io.read;
  g_disk_io.read = counting_read;
  measure("day listing", "/mnt/idea0/*", path);
  measure("one channel, one day", "/mnt/idea0/" + day + "/" + channel + "/*", path);
  g_disk_io.read = g_read_below;
  ide_close();
  return 0;
}
