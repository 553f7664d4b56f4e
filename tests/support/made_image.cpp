/*
 * Builds an image from a recordings text and reads or changes single items in it. make() must
 * succeed first, because partition_offset() takes the partition starts from its report and the
 * item calls build on that. read() and write() open the file anew for each call.
 */
#include "made_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "file/dir_item_layout.h"
#include "print_capture.h"

bool made_image::make(const std::string& recordings, const image_options& options, std::string* error) {
  if (!parse_recordings(recordings, &list, error)) return false;
  print_capture quiet;
  return make_image(path, options, list, &report, error);
}

std::vector<uint8_t> made_image::read(uint64_t offset, size_t n) const {
  std::vector<uint8_t> bytes(n);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A short read counts as a failure too, and the file is closed before the throw.
  const bool ok = fd >= 0 &&
                  pread(fd, bytes.data(), n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
  if (fd >= 0) close(fd);
  if (!ok) throw std::runtime_error("cannot read " + path);
  return bytes;
}

void made_image::write(uint64_t offset, const std::vector<uint8_t>& bytes) const {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                                 static_cast<ssize_t>(bytes.size());
  if (fd >= 0) close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

uint64_t made_image::partition_offset(int part) const {
  // at() throws for a partition that the report does not have.
  return report.partitions.at(static_cast<size_t>(part)).start * 512;
}

namespace {
uint64_t item_offset(const made_image& m, int part, uint32_t clus) {
  // A sector holds 16 items: cluster 35 is in directory sector 35 / 16 = 2, counted from 0, at
  // position 3.
  return m.partition_offset(part) + (dir_item_layout::FIRST_DIR_START_SEC + clus / 16) * 512ull +
         dir_item_layout::SIZE * (clus % 16);
}
}  // namespace

dir_item_t made_image::item(int part, uint32_t clus) const {
  dir_item_t item{};
  dir_item_decode(read(item_offset(*this, part, clus), dir_item_layout::SIZE).data(), &item);
  return item;
}

void made_image::put_item(int part, uint32_t clus, const dir_item_t& item) const {
  std::vector<uint8_t> bytes(dir_item_layout::SIZE);
  dir_item_encode(&item, bytes.data());
  write(item_offset(*this, part, clus), bytes);
}

uint32_t made_image::last_cluster(int part, uint32_t first) const {
  uint32_t clus = first;
  // The step limit ends the walk with an exception when damaged links form a loop.
  for (uint32_t steps = 0; steps < 1u << 20; ++steps) {
    const dir_item_t it = item(part, clus);
    if (it.down_cluster_no == 0 || it.down_cluster_no == dir_item_layout::DOWN_OPEN) return clus;
    clus = it.down_cluster_no;
  }
  throw std::runtime_error("no end to the chain");
}
