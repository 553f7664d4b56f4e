// Public entry points of the ZIZO file-system core (prefix qv_).
// Hosts include this header; internal procedures live in their own headers.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Volume layer ----

// ---- File layer ----

// ---- Path adapter ----
