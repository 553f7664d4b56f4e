/*
 * Keeps the mutex that serialises calls into the file-system core and hands it to the core as lock
 * hooks.
 */
#include "core/core_lock.h"

#include "qv_host.h"

namespace {
int wake_nothing(int) { return 0; }
void lock_core() { core_mutex().lock(); }
void unlock_core() { core_mutex().unlock(); }
}  // namespace

std::recursive_mutex& core_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

void install_core_lock_hooks() {
  // Static because it is handed over by address and has to outlive this call.
  static const fs_hooks hooks = {wake_nothing, lock_core, unlock_core};
  set_fs_hooks(&hooks);
}
