// interleaved-image IMAGE TIB CHANNELS DAYS: a sparse image of one partition
// over the whole disk (4096-sector clusters) that a recorder filled with
// 30-minute recordings back to back on every channel, clusters interleaved
// in time order (channel 1's next cluster right after the last channel's).
// Only the label, the header, the index area and the directory area are
// written; the recordings' data clusters stay holes.
// interleaved-image --raw-read IMAGE: the time of a plain read of what a day
// listing needs: the index area in 1 MiB requests, then every directory
// sector holding a file start, once, in ascending order.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "volume/fstime.h"
#include "volume/pdp.h"
#include "zizo_volume.h"

namespace {
// Sectors per cluster. K also goes into end_length below as the length of a full cluster, so the
// header and the directory items have to use the same value.
constexpr uint32_t K = 4096;
constexpr uint32_t RECORDINGS_PER_DAY = 48;
constexpr uint32_t RECORDING_SECONDS = 1800;
constexpr uint32_t HEADER_SECTORS = 1;

// pwrite may take only part of the buffer, so the loop resumes at the byte after the last one
// written until everything is out. An empty buffer succeeds without a write.
bool write_all(int fd, const std::vector<uint8_t>& bytes, uint64_t sector) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(sector * 512 + done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
// One pread only: a short read counts as failure, so the whole range must lie inside the image.
bool read_all(int fd, uint8_t* out, size_t bytes, uint64_t sector) {
  return ::pread(fd, out, bytes, static_cast<off_t>(sector * 512)) == static_cast<ssize_t>(bytes);
}

int raw_read(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  uint8_t header[512];
  if (fd < 0 || !read_all(fd, header, 512, 34)) {
    std::fprintf(stderr, "interleaved-image: cannot read %s\n", path);
    return 1;
  }
  pdp_t h{};
  pdp_from_header(&h, header);
  const auto start = std::chrono::steady_clock::now();
  // The index holds one byte per cluster, rounded up here to whole 512-byte sectors, since the
  // file is read sector by sector.
  std::vector<uint8_t> index((h.total_clus + 511) / 512 * 512);
  constexpr size_t CHUNK = 1 << 20;
  for (size_t done = 0; done < index.size(); done += CHUNK) {
    const size_t n = index.size() - done < CHUNK ? index.size() - done : CHUNK;
    if (!read_all(fd, index.data() + done, n, h.index_off + done / 512)) return 1;
  }
  uint8_t sector[512];
  // UINT64_MAX matches no sector number, so directory sector 0 is not mistaken for one already
  // read.
  uint64_t dir_sectors = 0, last = UINT64_MAX;
  for (uint32_t c = 0; c < h.total_clus; ++c) {
    // The top two bits of an index byte are the cluster's state, the low six its channel. States 1
    // and 2 mark a file start. Continuation clusters (0) and the reserved ones (3, written as
    // 0xC0) are passed over.
    const uint8_t state = index[c] >> 6;
    // A directory sector holds 16 items of 32 bytes. Clusters come in ascending order, so
    // comparing with the last sector read is enough to read each one once: starts in clusters 64
    // to 79 all share sector 4 and cost one read.
    if ((state != 1 && state != 2) || c / 16 == last) continue;
    last = c / 16;
    if (!read_all(fd, sector, 512, h.dir_off + last)) return 1;
    ++dir_sectors;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  std::printf("raw read: %zu index bytes, %llu directory sectors, %.1f ms\n", index.size(),
              static_cast<unsigned long long>(dir_sectors), ms);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--raw-read") return raw_read(argv[2]);
  if (argc != 5) {
    std::fprintf(stderr, "usage: interleaved-image IMAGE TIB CHANNELS DAYS\n");
    return 2;
  }
  const std::string path = argv[1];
  const uint64_t sectors = std::strtoull(argv[2], nullptr, 10) << 31;  // 2^31 sectors per TiB
  const uint32_t channels = static_cast<uint32_t>(std::atoi(argv[3]));
  const uint32_t days = static_cast<uint32_t>(std::atoi(argv[4]));
  // Text that is not a number parses as 0 and is refused here. The limit of 64 channels comes from
  // the index byte, which has six bits for the channel below the two state bits.
  if (sectors == 0 || channels == 0 || channels > 64 || days == 0) {
    std::fprintf(stderr, "interleaved-image: bad size, channel count or day count\n");
    return 2;
  }

  sparse_disk label;
  label.capacity = sectors;
  write_disk_label(label, {{0, sectors}});
  pdp_t h = formatted_header(0, sectors, K, 0);
  const uint32_t recordings = channels * days * RECORDINGS_PER_DAY;
  // Every recording gets the same number of clusters and the remainder stays unused at the end.
  // With 524224 free clusters, 16 channels and 30 days there are 23040 recordings of 22 clusters;
  // 17344 clusters are left over.
  const uint32_t slots_per_recording = (h.total_clus - h.rev_clus) / recordings;
  const uint32_t slots = slots_per_recording * days * RECORDINGS_PER_DAY;
  const uint32_t first_time = pack_time(24, 3, 1, 0, 0, 0);
  // Start time of a slot, a slot being one cluster on every channel. Multiplying before dividing
  // keeps recordings exactly 1800 s apart although slots are rounded down: with 22 slots, slot 1
  // starts at 81 s and slot 22 at 1800 s. The 64-bit parameter keeps the product from overflowing.
  auto slot_time = [&](uint64_t slot) {
    return time_add(first_time, static_cast<int32_t>(slot * RECORDING_SECONDS / slots_per_recording));
  };

  const uint32_t used = slots * channels;
  std::vector<uint8_t> index((h.total_clus + 511) / 512 * 512, 0);
  std::vector<uint8_t> dir(static_cast<size_t>(h.total_clus + 15) / 16 * 512, 0);
  // Reserved clusters are marked in both areas, and the recordings start right after them.
  for (uint32_t c = 0; c < h.rev_clus; ++c) {
    index[c] = 0xC0;
    dir[static_cast<size_t>(c) * 32] = 0xFE;
  }
  for (uint32_t slot = 0; slot < slots; ++slot) {
    const uint32_t j = slot % slots_per_recording;  // position in the recording
    const uint32_t first_slot = slot - j;
    for (uint32_t ch = 0; ch < channels; ++ch) {
      const uint32_t clus = h.rev_clus + slot * channels + ch;
      const uint32_t first = h.rev_clus + first_slot * channels + ch;
      const bool last = j + 1 == slots_per_recording;
      dir_item_t item{};
      item.item_type = j == 0 ? dir_item_layout::TYPE_FIRST : dir_item_layout::TYPE_NEXT;
      // The zero-based channel is split: the low four bits go here, the rest into item_attr2.
      // Channel 17 gives 0x21 here and 1 there.
      item.item_attr = static_cast<uint8_t>((ch & 0xF) | (2 << 4));
      item.item_attr2 = static_cast<uint8_t>(ch >> 4);
      // The first item holds the number of clusters that follow it, the others their own position:
      // 21, then 1 to 21, for a recording of 22.
      item.item_num = static_cast<uint16_t>(j == 0 ? slots_per_recording - 1 : j);
      // The first item carries the time span of the whole recording, each later one just that of
      // its own slot.
      item.start_time = slot_time(j == 0 ? first_slot : slot);
      item.end_time = slot_time(j == 0 ? first_slot + slots_per_recording : slot + 1);
      // The next cluster of the same channel lies one full round of channels further on. 0 ends
      // the chain here, as it does for up_cluster_no in the first item.
      item.down_cluster_no = last ? 0 : clus + channels;
      item.end_length = static_cast<uint16_t>(j == 0 || last ? K : 0);
      item.head_length = HEADER_SECTORS;
      item.up_cluster_no = j == 0 ? 0 : clus - channels;
      item.first_cluster_no = first;
      item.repeat = static_cast<uint8_t>(ch);  // every channel starts in the same second
      dir_item_encode(&item, &dir[static_cast<size_t>(clus) * 32]);
      index[clus] = static_cast<uint8_t>((j == 0 ? 0x80 : 0x00) | ch);
    }
  }
  h.current_cluster = h.rev_clus + used - 1;
  h.start_time1 = first_time;
  // The end of the last slot is the start of the one after it, which comes to days * 86400 seconds
  // after first_time.
  h.end_time1 = slot_time(slots);
  write_header(label, h);
  try {
    save_image(label, path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "interleaved-image: %s\n", e.what());
    return 1;
  }
  // Opened without O_CREAT, so save_image has to have made the file first. The index and directory
  // areas then go straight into it.
  const int fd = ::open(path.c_str(), O_WRONLY);
  const bool ok = fd >= 0 && write_all(fd, index, h.index_off) && write_all(fd, dir, h.dir_off);
  if (fd >= 0) ::close(fd);
  if (!ok) {
    std::fprintf(stderr, "interleaved-image: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%s: %llu sectors, %u clusters, %u recordings of %u clusters, %u channels, %u days\n",
              path.c_str(), static_cast<unsigned long long>(sectors), h.total_clus, recordings,
              slots_per_recording, channels, days);
  return 0;
}
