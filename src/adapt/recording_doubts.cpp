// Whether a listed or opened recording is suspect, and why.
#include <cstdio>

#include "file/dir.h"
#include "file/file_rec.h"
#include "file/recording_check.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/mount.h"

namespace {
int suspect_of(pdp_t* pdp, uint32_t first_clus, char* reason, size_t size) {
  char why[SUSPECT_REASON_BYTES] = "";
  dir_item_t first;
  int result = SUSPECT_NONE;
  if (get_dir_item_info(pdp, first_clus, &first) != 0) {
    std::snprintf(why, sizeof why, "its first item at cluster %u cannot be read", first_clus);
    result = SUSPECT_FOUND;
  } else if (!recording_is_plausible(pdp, first, why, sizeof why)) {
    result = SUSPECT_FOUND;
  }
  if (reason && size > 0) std::snprintf(reason, size, "%s", why);
  return result;
}
}  // namespace

int qv_findsuspect(intptr_t handle, char* reason, size_t size) {
  auto* f = reinterpret_cast<file_rec*>(handle);
  if (!file_rec_in_table(f) || f->generation != fs_generation() || f->mode == FILE_MODE_FREE ||
      f->kind != KIND_RECORDING || f->listed_cluster == 0)
    return SUSPECT_NO_SUCH;
  fs_lock();
  const int result = suspect_of(f->pdp, f->listed_cluster, reason, size);
  fs_unlock();
  return result;
}

int qv_partition_suspect(int disk, int part, char* reason, size_t size) {
  const pdp_t* p = get_pdp(disk, part);
  if (!p) return SUSPECT_NO_SUCH;
  if (reason && size > 0) std::snprintf(reason, size, "%s", p->suspect);
  return p->suspect[0] != '\0' ? SUSPECT_FOUND : SUSPECT_NONE;
}

int qv_fsuspect(file_rec* stream, char* reason, size_t size) {
  if (!file_rec_in_table(stream) || stream->generation != fs_generation() || stream->mode != FILE_MODE_READ ||
      stream->kind != KIND_RECORDING || stream->first_cluster == 0)
    return SUSPECT_NO_SUCH;
  fs_lock();
  const int result = suspect_of(stream->pdp, stream->first_cluster, reason, size);
  fs_unlock();
  return result;
}
