// Built when FFmpeg's libraries were not found.
#include "core/media.h"

bool media_support_built() { return false; }

// Empty here as it is in the loader when its module cannot be loaded.
std::string media_library_versions() { return ""; }

// The paths are left unnamed because nothing is read or written; callers get only the reason.
bool remux_to_mp4(const std::string&, const std::string&, const mp4_times&, std::string* why) {
  *why = MEDIA_NOT_BUILT;
  return false;
}

bool make_preview_png(const std::string&, std::string*, std::string* why) {
  *why = MEDIA_NOT_BUILT;
  return false;
}

bool make_preview_png_of_bytes(const std::string&, std::string*, std::string* why) {
  *why = MEDIA_NOT_BUILT;
  return false;
}
