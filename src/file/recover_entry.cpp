// qv_recover_scan and qv_recover_read: the recover scan and the raw data
// reads of its recordings, under the host lock.
#include <algorithm>
#include <vector>

#include "common/core_failure.h"
#include "file/recover_scan.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/mount.h"
#include "volume/pdp.h"

namespace {
constexpr uint32_t MAX_SECTORS_PER_READ = 0x8000;  // read_sectors takes a 16-bit count
}

int qv_recover_scan(int disk, int part, qv_recover_visit visit, void* context) {
  clear_failure();
  std::vector<recovered_chain> found;
  fs_lock();
  pdp_t* pdp = get_pdp(disk, part);
  const int rc = pdp ? recover_scan(pdp, &found) : FILE_NOTHING_THERE;
  fs_unlock();
  if (rc != CORE_OK || !visit) return qv_answer(rc);
  for (const recovered_chain& r : found)
    visit(&r.info, r.runs.data(), static_cast<uint32_t>(r.runs.size()), context);
  return CORE_OK;
}

int qv_recover_read(int disk, int part, uint32_t cluster, uint32_t first, uint32_t count, void* buffer) {
  clear_failure();
  fs_lock();
  const pdp_t* p = get_pdp(disk, part);
  int rc = p ? CORE_OK : FILE_NOTHING_THERE;
  if (rc == CORE_OK && (cluster < p->rev_clus || cluster >= p->total_clus || first > p->sec_pre_clus ||
                        count > p->sec_pre_clus - first)) {
    rc = FILE_CLUSTER_OUT_OF_RANGE;
  }
  if (rc == CORE_OK) {
    uint64_t sector = p->start_sector + p->data_off + uint64_t{cluster} * p->sec_pre_clus + first;
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0 && rc == CORE_OK) {
      const uint32_t n = std::min(count, MAX_SECTORS_PER_READ);
      if (read_sectors(p->dev, static_cast<uint16_t>(n), sector, out) != CORE_OK) {
        note_failed_partition(disk, part);
        rc = FILE_READ_FAILED;
      }
      sector += n;
      out += static_cast<size_t>(n) * SECTOR_BYTES;
      count -= n;
    }
  }
  fs_unlock();
  return qv_answer(rc);
}
