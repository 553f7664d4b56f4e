// The one lock around the file-system core, which is not reentrant.
// Installed as the core's lock hooks and also held by the mount around the
// calls that take no lock themselves (qv_findnext, qv_findclose, the handle
// checks before qv_fread). Recursive because the core nests its hooks:
// qv_fopen takes the lock and then allocates its buffer from a block pool,
// which takes it again.
#pragma once
#include <mutex>

std::recursive_mutex& core_mutex();
// set_fs_hooks with lock and unlock on core_mutex() and a wake hook that
// does nothing, as the program's own refresh installs. Call after
// refresh_disks(), which installs do-nothing hooks.
void install_core_lock_hooks();

using core_guard = std::lock_guard<std::recursive_mutex>;
