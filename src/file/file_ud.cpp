// A recording's user data: stored with the file's first cluster.
#include <cstring>

#include "common/print.h"
#include "file/dir.h"
#include "file/file_rec.h"
#include "core_result.h"
#include "file/userdata.h"

int _set_file_ud(file_rec* handle, const uint8_t* user_data) {
  if (!check_file_handle(handle, SRC_FILE, __LINE__)) return FILE_BAD_HANDLE;
  if (handle->mode != FILE_MODE_WRITE || !handle->pdp) return CORE_OK;
  std::memcpy(handle->user_data, user_data, USER_DATA_BYTES);
  if (handle->first_cluster == 0) {
    fs_print("_set_file_ud() the following user data not write to file first_cluster %d\n", 0);
    print_card_no(handle->user_data);
    handle->ud_pending = 1;
    handle->ud_done = 0;
    return CORE_OK;
  }
  constexpr uint32_t NO_ITEM = 0xFFFFFFFF;
  uint32_t item_no = NO_ITEM;
  int result = ud_add_item(handle->pdp, handle->first_cluster, handle->user_data, &item_no);
  handle->ud_pending = 0;
  // Link only an item that was actually placed in the ring.
  if (item_no == NO_ITEM) return result;
  if (!handle->ud_done) set_dir_item_ud_no(handle->pdp, handle->first_cluster, item_no, true);
  handle->ud_done = 1;
  return result;
}
