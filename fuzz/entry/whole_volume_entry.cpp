// Whole-volume input: a damaged system area on an otherwise valid disk,
// taken through everything the program does with a disk.
#include <cstdio>
#include <cstdlib>
#include <set>

#include "base_images.h"
#include "core/recovered.h"
#include "core_session.h"
#include "fuzz_entry.h"
#include "mount_fixture.h"
#include "qv.h"
#include "recover_reference.h"
#include "volume/mount.h"
#include "volume/status.h"
#include "zizo_volume.h"

namespace {
constexpr size_t MAX_DAYS = 6;
constexpr int CHANNEL_FOLDERS = 65;  // 000 (any channel) and 001..064
constexpr size_t MAX_READ_PER_LISTING = 8;
constexpr uint64_t STREAM_BUDGET = 1 << 20;  // bytes read of one recording
// More entries than the disk can hold file starts: the listing loops.
constexpr size_t LISTING_LIMIT = 1 << 22;
constexpr size_t RECOVERED_READ_BYTES = 1 << 16;  // read of each recovered recording

struct volume_context {
  sparse_disk base;
  std::vector<uint64_t> sectors;
  // Start-up asks the disk library for its disk table, so the library is
  // pointed at an image of the base disk; sector I/O goes to memory.
  std::unique_ptr<image_drives> drives;
};

volume_context make_context() {
  volume_context c;
  auto image = make_base_image(base_variant::closed);
  c.base = finished_disk(*image);
  c.sectors = volume_overlay_sectors(image->header());
  c.drives = std::make_unique<image_drives>(std::vector<sparse_disk>{c.base});
  return c;
}

volume_context& context() {
  static volume_context ctx = make_context();
  return ctx;
}

std::string replace_suffix(const std::string& name, const std::string& from, const std::string& to) {
  const size_t at = name.rfind(from);
  return at == std::string::npos ? name : name.substr(0, at) + to;
}

void walk_partition(int part) {
  uint32_t info[12];
  if (qv_get_driver_info(0, part, info) != 0) return;
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "/mnt/idea%d", part);
  const std::string root = prefix;
  read_stream(root + "/DVRWorkDirectory", "rb", 300);
  for (const std::string& day : list_names(root + "/*", MAX_DAYS, LISTING_LIMIT)) {
    std::set<std::string> read;
    for (int channel = 0; channel < CHANNEL_FOLDERS; ++channel) {
      char folder[16];
      std::snprintf(folder, sizeof folder, "/%03d", channel);
      const std::string dir = root + "/" + day + folder;
      for (const std::string& name : list_names(dir + "/*", MAX_READ_PER_LISTING, LISTING_LIMIT)) {
        if (!read.insert(name).second) continue;
        read_stream(dir + "/" + name, "rb", STREAM_BUDGET);
        const std::string idx = replace_suffix(name, ".", ".idx");
        read_stream(dir + "/" + idx, "rb", STREAM_BUDGET);
        read_summary("/summary" + dir.substr(4) + "/" + idx);
      }
    }
  }
}
// The recover scan agrees with its plain second implementation on every
// mounted partition; a difference is a finding.
void compare_recover_scans() {
  for (int part = 0; part < 4; ++part) {
    pdp_t* p = get_pdp(0, part);
    if (!p) continue;
    std::vector<recovered_chain> got;
    recover_scan(p, &got);
    const std::string why = recover_difference(got, recover_reference(p));
    if (!why.empty()) {
      std::fprintf(stderr, "recover scan of partition %d differs from the reference: %s\n", part,
                   why.c_str());
      std::abort();
    }
  }
}

// The recover scan over the damaged items, and the first bytes of each find.
void recover_disk() {
  std::vector<uint8_t> block(RECOVERED_READ_BYTES);
  for (const recovered_recording& r : scan_recovered(0)) {
    recovered_reader reader(r);
    reader.read(block.data(), block.size());
  }
}
}  // namespace

int fuzz_whole_volume(const uint8_t* data, size_t size) {
  volume_context& ctx = context();
  std::vector<sparse_disk> disks{ctx.base};
  apply_overlay(disks[0], ctx.sectors, data, size);
  memory_disk_binding binding(&disks);
  quiet_core quiet;
  set_fs_adapt(1);
  int mounted = 0;
  qv_file_sys_init(&mounted, nullptr);
  print_status();
  for (int part = 0; part < 4; ++part) walk_partition(part);
  recover_disk();
  compare_recover_scans();
  return 0;
}
