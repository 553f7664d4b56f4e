/*
 * Reads up to PREVIEW_READ_BYTES from a listed recording's start into memory and has a PNG made of
 * them, closing the source before the decoding.
 */
#include "core/recording_preview.h"

#include "core/dest_tree.h"
#include "core/media.h"

bool recording_preview_png(const recording_entry& entry, const adapter_io& io, std::string* png) {
  if (!media_support_built() || entry.recovered) return false;
  file_rec* source = io.fopen(source_path_for(entry).c_str(), "rb");
  if (!source) return false;
  std::string bytes(PREVIEW_READ_BYTES, '\0');
  size_t got = 0;
  // A read may return less than asked, so it repeats until the buffer is full or nothing comes.
  while (got < bytes.size()) {
    const size_t n = io.fread(bytes.data() + got, 1, bytes.size() - got, source);
    if (n == 0) break;
    got += n;
  }
  io.fclose(source);
  bytes.resize(got);
  std::string why;
  return !bytes.empty() && make_preview_png_of_bytes(bytes, png, &why);
}
