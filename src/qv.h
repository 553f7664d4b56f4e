// Public entry points of the ZIZO file-system core (prefix qv_).
// Hosts include this header; internal procedures live in their own headers.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Volume layer ----

// Adapter mode: a full partition wraps onto itself; hosts set 1.
void set_fs_adapt(int value);
// Start-up over every discovered disk; mounted receives the usable count.
// 0, or 7 when no partition is usable.
int qv_file_sys_init(int* mounted, const uint32_t* shutdown_time);

// ---- File layer ----

// ---- Path adapter ----
