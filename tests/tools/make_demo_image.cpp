// make-demo-image PATH: writes the built-in demo disk (a sparse 32 MiB
// image with two partitions) that scripts/demo shows.
#include <cstdio>
#include <exception>

#include "disk_image.h"

namespace {
// 32768 sectors of 512 bytes are 16 MiB, half of the image.
constexpr uint64_t PARTITION_SECTORS = 32768;

image_header demo_header() {
  image_header h;
  h.sec_pre_clus = 16;
  // The division drops a last partial cluster, so no cluster reaches past the partition.
  h.total_clus = (PARTITION_SECTORS - h.data_off) / h.sec_pre_clus;
  // The write head starts at the first cluster after the reserved ones.
  h.current_cluster = h.rev_clus;
  h.saved_cluster = h.index_sync_clus = h.rev_clus;
  return h;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-demo-image PATH\n");
    return 2;
  }
  try {
    disk_image image(argv[1], 2 * PARTITION_SECTORS);
    image.write_signature();
    // Pairs of start and size: the second partition begins where the first ends.
    image.write_partition_table({{{0, PARTITION_SECTORS}, {PARTITION_SECTORS, PARTITION_SECTORS}, {0, 0}, {0, 0}}});
    image.write_header(0, demo_header());
    image.write_header(PARTITION_SECTORS, demo_header());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-demo-image: %s\n", e.what());
    return 1;
  }
  return 0;
}
