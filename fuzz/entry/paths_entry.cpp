// Path input: any mode and path string against a valid mounted partition.
#include <string>

#include "base_images.h"
#include "core_session.h"
#include "file/file_rec.h"
#include "fuzz_entry.h"
#include "mount_fixture.h"
#include "qv.h"
#include "volume/mount.h"
#include "zizo_volume.h"

namespace {
constexpr uint64_t STREAM_BUDGET = 256 * 1024;
// A day listing holds at most 64 years of 13 months of 32 days; a channel's
// listing at most one entry per cluster.
constexpr size_t LISTING_LIMIT = 64 * 13 * 32 + 4096;

// Built once and then copied for each input, so that writes by one input cannot reach the next.
const sparse_disk& base_disk() {
  static const sparse_disk disk = [] {
    auto image = make_base_image(base_variant::wrapped, true);
    return finished_disk(*image);
  }();
  return disk;
}

void write_some(const std::string& path, const std::string& mode) {
  file_rec* f = qv_fopen(path.c_str(), mode.c_str());
  if (f == nullptr) return;
  // 4103 bytes are eight 512-byte sectors and 7 more, so the first write ends inside a sector. The
  // second goes back and replaces bytes 100 to 1123, across sector borders.
  static uint8_t block[4096 + 7];
  for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(i * 7);
  qv_fwrite(block, 1, sizeof block, f);
  qv_fseek(f, 100, 0);
  qv_fwrite(block, 512, 2, f);
  qv_fflush(f);
  qv_fclose(f);
}
}  // namespace

int fuzz_paths(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  // "wb\n/mnt/x" gives mode "wb" and path "/mnt/x"; later newlines stay in the path.
  const std::string mode = newline == std::string::npos ? "rb" : input.substr(0, newline);
  const std::string path = newline == std::string::npos ? input : input.substr(newline + 1);

  std::vector<sparse_disk> disks{base_disk()};
  memory_disk_binding binding(&disks);
  quiet_core quiet;
  // The core keeps its state in globals, so what the last input left is cleared before this mount,
  // and the chains are built once the partition is mounted.
  set_fs_adapt(1);
  reset_core_state();
  close_all_file_records();
  if (qv_fs_mount(0, 0) != 0) return 0;
  build_all_chains();

  // Only the exact string "rb" reads; any other mode, even "r", goes to write_some.
  if (mode == "rb") {
    read_stream(path, mode.c_str(), STREAM_BUDGET);
    read_summary(path);
  } else {
    write_some(path, mode);
  }
  // The same string now serves as a listing pattern; no names are kept, only the walk to the end
  // matters.
  list_names(path, 0, LISTING_LIMIT);
  return 0;
}
