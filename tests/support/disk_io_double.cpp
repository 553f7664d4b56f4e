#include "disk_io_double.h"

#include <cerrno>
#include <stdexcept>

#include "volume/cache.h"

namespace {
disk_io_double* g_active = nullptr;
disk_io_entry g_saved{};
}  // namespace

disk_io_double::disk_io_double() {
  if (g_active) throw std::logic_error("one disk_io_double at a time");
  g_active = this;
  g_saved = g_disk_io[0];
  g_disk_io[0] = {read, write};
}

disk_io_double::~disk_io_double() {
  g_disk_io[0] = g_saved;
  g_active = nullptr;
}

int disk_io_double::writes_of(unsigned disk, uint64_t sector) const {
  return static_cast<int>(written_.count({disk, sector}));
}

void disk_io_double::clear_counters() {
  read_calls_ = write_calls_ = 0;
  written_.clear();
}

bool disk_io_double::touches(const std::set<std::pair<unsigned, uint64_t>>& set, unsigned disk, unsigned count,
                             uint64_t sector) const {
  auto it = set.lower_bound({disk, sector});
  return it != set.end() && it->first == disk && it->second < sector + count;
}

int disk_io_double::read(unsigned disk, unsigned count, uint64_t sector, void* buffer) {
  ++g_active->read_calls_;
  if (g_active->touches(g_active->read_failures_, disk, count, sector)) {
    errno = EIO;
    return -1;
  }
  return g_saved.read(disk, count, sector, buffer);
}

int disk_io_double::write(unsigned disk, unsigned count, uint64_t sector, const void* buffer) {
  ++g_active->write_calls_;
  if (g_active->touches(g_active->write_failures_, disk, count, sector)) {
    errno = EIO;
    return -1;
  }
  for (unsigned i = 0; i < count; ++i) g_active->written_.insert({disk, sector + i});
  return g_saved.write(disk, count, sector, buffer);
}
