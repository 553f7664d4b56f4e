// FFmpeg's part of the program is a module of its own (libreclift-media.so),
// loaded on the first playable copy or preview: FFmpeg's libraries, well over
// a hundred with their own, then cost nothing to the commands that make none.
// This is the module's one entry point, looked up by name.
#pragma once
#include <cstddef>
#include <string>

#include "core/media.h"

struct media_functions {
  size_t size;          // sizeof(media_functions) where the module was built
  const char* version;  // RECLIFT_VERSION of the module
  bool (*remux_to_mp4)(const std::string& source, const std::string& dest, const mp4_times& times,
                       std::string* why);
  bool (*make_preview_png)(const std::string& source, std::string* png, std::string* why);
  bool (*make_preview_png_of_bytes)(const std::string& bytes, std::string* png, std::string* why);
  std::string (*library_versions)();
};

// In reclift/ beside libsektal.so, in the build tree as installed.
inline constexpr const char* MEDIA_MODULE_FOLDER = "reclift";
inline constexpr const char* MEDIA_MODULE_FILE = "libreclift-media.so";
inline constexpr const char* MEDIA_MODULE_ENTRY = "reclift_media_functions";
using media_module_entry = const media_functions* (*)();
