// The media calls of a build with FFmpeg: each goes to the FFmpeg module,
// loaded once, on the first call; when it cannot be loaded every call fails
// and says why.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string_view>

#include "core/media.h"
#include "core/media_module.h"

namespace {

struct loaded_module {
  const media_functions* functions = nullptr;
  std::string error;  // why functions is null
};

// The folder libsektal.so was loaded from (found through the program's
// RPATH), or "" when it is not loaded.
std::string sektal_folder() {
  std::string folder;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        const size_t slash = name.rfind('/');
        // The prefix test also takes versioned names: "/opt/app/libsektal.so.2" matches and yields
        // "/opt/app". A name with no slash gives no folder and is passed over.
        if (slash == std::string_view::npos || !name.substr(slash + 1).starts_with("libsektal.so")) return 0;
        *static_cast<std::string*>(data) = name.substr(0, slash);
        // A nonzero return ends the walk over the loaded objects, so the first match wins.
        return 1;
      },
      &folder);
  return folder;
}

loaded_module load_module() {
  loaded_module m;
  const std::string folder = sektal_folder();
  if (folder.empty()) {
    m.error = "the FFmpeg module cannot be found (libsektal.so is not loaded)";
    return m;
  }
  const std::string path = folder + "/" + MEDIA_MODULE_FOLDER + "/" + MEDIA_MODULE_FILE;
  // RTLD_NOW resolves the module's undefined functions here, so a missing one fails with a message
  // instead of during a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
  // afterwards.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // Reading dlerror() also clears it, so it is read once and kept; the path stands in if it has
    // no text.
    const char* error = dlerror();
    m.error = "the FFmpeg module cannot be loaded (" + (error ? std::string(error) : path) + ")";
    return m;
  }
  const auto entry = reinterpret_cast<media_module_entry>(dlsym(handle, MEDIA_MODULE_ENTRY));
  const media_functions* functions = entry ? entry() : nullptr;
  // The order matters: size is the first field and is compared before version is read, because a
  // table of another layout may not hold a version pointer at that place.
  if (!functions || functions->size != sizeof(media_functions) ||
      std::strcmp(functions->version, RECLIFT_VERSION) != 0) {
    m.error = "the FFmpeg module " + path + " is not the one of this program";
    dlclose(handle);
    return m;
  }
  // The handle stays open on purpose: the table and its functions live inside the module, and
  // closing it would leave these pointers dangling.
  m.functions = functions;
  return m;
}

const loaded_module& module() {
  // Initialised once even when several threads make the first call together. A failed load is kept
  // as well, so it is not tried again until the program restarts.
  static const loaded_module m = load_module();
  return m;
}

// Called only when functions is null, which is when load_module has filled error. Returning false
// lets it stand as the other arm of the conditional in the calls below.
bool unavailable(std::string* why) {
  *why = module().error;
  return false;
}

}  // namespace

bool media_support_built() { return true; }

bool remux_to_mp4(const std::string& source, const std::string& dest, const mp4_times& times,
                  std::string* why) {
  const media_functions* f = module().functions;
  return f ? f->remux_to_mp4(source, dest, times, why) : unavailable(why);
}

std::string media_library_versions() {
  const media_functions* f = module().functions;
  return f ? f->library_versions() : "";
}

bool make_preview_png(const std::string& source, std::string* png, std::string* why) {
  const media_functions* f = module().functions;
  return f ? f->make_preview_png(source, png, why) : unavailable(why);
}

bool make_preview_png_of_bytes(const std::string& bytes, std::string* png, std::string* why) {
  const media_functions* f = module().functions;
  return f ? f->make_preview_png_of_bytes(bytes, png, why) : unavailable(why);
}
