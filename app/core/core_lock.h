// The one lock around the file-system core, which is not reentrant.
// refresh_disks installs it as the core's lock hooks in every host, and a
// host holds it (core_guard) around every core call it makes from more than
// one thread: qv_findnext, qv_findclose and the handle checks before
// qv_fread take no lock themselves. Recursive because the core's hooks take
// it again inside a host's guard, and qv_fopen once more when its buffer
// comes from a block pool.
#pragma once
#include <mutex>

std::recursive_mutex& core_mutex();
// set_fs_hooks with lock and unlock on core_mutex() and a wake hook that
// does nothing.
void install_core_lock_hooks();

using core_guard = std::lock_guard<std::recursive_mutex>;
