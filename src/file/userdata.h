// User-data area: a ring of 16-byte items (card numbers) in the reserved
// clusters, linked from a file's first directory item.
#pragma once
#include <cstdint>

#include "core_result.h"  // UD_AREA_UNUSABLE: the ring cannot take an item, nothing was written

struct pdp_t;
struct file_rec;

// user_data is the 12-byte record of file_rec::user_data (byte 11 is
// replaced by the cycle when stored).
// Appends an item for the file starting at first_cluster; item_no receives
// its slot. The item sector's write result, 4 when it cannot be read, or
// UD_AREA_UNUSABLE when the ring's geometry is out of range or the area
// would reach past the reserved clusters into recordings.
int ud_add_item(pdp_t* pdp, uint32_t first_cluster, const uint8_t* user_data, uint32_t* item_no);
// Deletes expired items from the front of the ring once the partition has
// wrapped; the final sync's result, 0 before the first wrap.
int ud_expire(pdp_t* pdp);
// Stores a recording's user data (now, or with its first cluster).
int _set_file_ud(file_rec* handle, const uint8_t* user_data);
// Mount-time repair of the ring pointers (in memory only); CORE_OK,
// FILE_NO_SECTOR when a sector cannot be read, UD_AREA_UNUSABLE when the
// pointers are out of range.
int restore_ud_area(pdp_t* pdp);
// Format time: zeroes the area (never past the reserved clusters nor the
// partition end); CORE_OK, or FILE_WRITE_FAILED when a write fails.
int init_ud_area(pdp_t* pdp);
// "CardNO: ..." line of a user-data record.
void print_card_no(const uint8_t* user_data);
