#include "disk_io_double.h"

#include <cerrno>
#include <cstring>

namespace {
// The double bound last; the binding calls into it.
disk_io_double* g_top = nullptr;

// Both ends are inclusive: first 10 and count 4 cover sectors 10 to 13, which hits [13, 20] but
// not [14, 20]. The count must be at least 1, because first + count - 1 wraps around for 0 and 0.
bool range_hits(const std::vector<sector_range>& ranges, uint64_t first, uint64_t count) {
  for (const auto& [lo, hi] : ranges) {
    if (first <= hi && first + count - 1 >= lo) return true;
  }
  return false;
}

bool hits(const std::map<unsigned, std::vector<sector_range>>& failures, unsigned disk, uint64_t first,
          uint64_t count) {
  auto it = failures.find(disk);
  return it != failures.end() && range_hits(it->second, first, count);
}

int failed() {
  errno = EIO;
  return -1;
}
}  // namespace

uint8_t* sparse_disk::sector(uint64_t n) {
  auto [it, inserted] = sectors.try_emplace(n);
  if (inserted) it->second.fill(0);
  return it->second.data();
}

const uint8_t* sparse_disk::find(uint64_t n) const {
  auto it = sectors.find(n);
  return it == sectors.end() ? nullptr : it->second.data();
}

disk_io_double::disk_io_double() : disk_io_double(nullptr) {}

disk_io_double::disk_io_double(std::vector<sparse_disk>* disks) : disks_(disks), saved_(g_disk_io) {
  if (saved_.read == bound_read) below_ = g_top;
  g_top = this;
  g_disk_io = {bound_read, bound_write};
}

disk_io_double::~disk_io_double() {
  g_disk_io = saved_;
  g_top = below_;
}

// Clears only the failures set through this object; the bad_reads of the in-memory disks and the
// failures of a double below stay in force.
void disk_io_double::heal() {
  read_failures_.clear();
  write_failures_.clear();
}

int disk_io_double::writes_of(unsigned disk, uint64_t sector) const {
  auto it = written_.find({disk, sector});
  return it == written_.end() ? 0 : it->second;
}

void disk_io_double::clear_counters() {
  read_calls_ = write_calls_ = 0;
  written_.clear();
  if (disks_ == nullptr) return;
  for (sparse_disk& d : *disks_) d.reads = d.writes = 0;
}

int disk_io_double::bound_read(unsigned disk, unsigned count, uint64_t sector, void* buffer) {
  return g_top->read(disk, count, sector, buffer);
}

int disk_io_double::bound_write(unsigned disk, unsigned count, uint64_t sector, const void* buffer) {
  return g_top->write(disk, count, sector, buffer);
}

// Callers check disks_ for nullptr first. With a capacity of 100, sector 96 and count 4 fit, count
// 5 does not.
sparse_disk* disk_io_double::held_disk(unsigned disk, unsigned count, uint64_t sector) const {
  if (disk >= disks_->size()) return nullptr;
  sparse_disk& d = (*disks_)[disk];
  return sector + count > d.capacity ? nullptr : &d;
}

int disk_io_double::read(unsigned disk, unsigned count, uint64_t sector, void* buffer) {
  ++read_calls_;
  if (hits(read_failures_, disk, sector, count)) return failed();
  if (disks_ == nullptr) return read_below(disk, count, sector, buffer);
  sparse_disk* d = held_disk(disk, count, sector);
  if (d == nullptr || range_hits(d->bad_reads, sector, count)) return failed();
  auto* out = static_cast<uint8_t*>(buffer);
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t* s = d->find(sector + i);
    if (s != nullptr) {
      std::memcpy(out + SECTOR_BYTES * i, s, SECTOR_BYTES);
    } else {
      std::memset(out + SECTOR_BYTES * i, 0, SECTOR_BYTES);
    }
  }
  d->reads += count;
  return 0;
}

int disk_io_double::write(unsigned disk, unsigned count, uint64_t sector, const void* buffer) {
  ++write_calls_;
  if (hits(write_failures_, disk, sector, count)) return failed();
  if (disks_ == nullptr) {
    const int rc = write_below(disk, count, sector, buffer);
    if (rc != 0) return rc;
  } else {
    sparse_disk* d = held_disk(disk, count, sector);
    if (d == nullptr) return failed();
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (unsigned i = 0; i < count; ++i)
      std::memcpy(d->sector(sector + i), in + SECTOR_BYTES * i, SECTOR_BYTES);
    d->writes += count;
  }
  // Reached only after success. Writing 3 sectors at 7 adds one each to 7, 8 and 9.
  for (unsigned i = 0; i < count; ++i) ++written_[{disk, sector + i}];
  return 0;
}

int disk_io_double::read_below(unsigned disk, unsigned count, uint64_t sector, void* buffer) {
  return below_ != nullptr ? below_->read(disk, count, sector, buffer)
                           : saved_.read(disk, count, sector, buffer);
}

int disk_io_double::write_below(unsigned disk, unsigned count, uint64_t sector, const void* buffer) {
  return below_ != nullptr ? below_->write(disk, count, sector, buffer)
                           : saved_.write(disk, count, sector, buffer);
}
