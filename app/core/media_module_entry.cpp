// The FFmpeg module's entry point: its functions, for the program's loader.
#include "core/media.h"
#include "core/media_module.h"

extern "C" __attribute__((visibility("default"))) const media_functions* reclift_media_functions() {
  static const media_functions functions{
      sizeof(media_functions), RECLIFT_VERSION,           remux_to_mp4,
      make_preview_png,        make_preview_png_of_bytes, media_library_versions};
  return &functions;
}
