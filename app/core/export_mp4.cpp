// The playable copy: a whole copy remuxed into NAME.mp4 beside it (never
// re-encoded), its creation time the true UTC start when the recorder's zone
// is known, and its hash.
#include <fstream>

#include "core/dest_tree.h"
#include "core/exporter.h"
#include "core/wall_time.h"
#include "core/media.h"
#include "core/sha256.h"

namespace {
bool hash_file(const std::string& path, std::string* hex, uint64_t* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  sha256_hash hash;
  std::vector<char> buffer(1 << 20);
  *bytes = 0;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    hash.update(buffer.data(), static_cast<size_t>(in.gcount()));
    *bytes += static_cast<uint64_t>(in.gcount());
  }
  if (in.bad()) return false;
  *hex = sha256_hash::hex(hash.finish());
  return true;
}

// The times the MP4 carries: the true UTC start when the recorder's zone is
// known, and the recorder's start (and the corrected one) as it stands.
mp4_times times_of(const recording_entry& e, const clock_offset& offset, const recorder_zone& zone) {
  const civil_time start{e.start_year, e.start_month,  e.start_day,
                         e.start_hour, e.start_minute, e.start_second};
  mp4_times t;
  char text[20];
  format_civil_time(start, text);
  t.recorder_time = text;
  if (offset.given) t.real_time = corrected_text(start, offset);
  int64_t utc = 0;
  if (true_utc_of(start, offset, zone, &utc)) t.creation_utc = utc_instant_text(utc);
  return t;
}

// The name with its extension (from the last dot) replaced.
std::string with_extension(const std::string& name, const char* extension) {
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + extension;
}

class mp4_export : public exporter {
 public:
  const char* name() const override { return "playable"; }
  const char* title() const override { return "Playable copy"; }
  const char* extension() const override { return ".mp4"; }
  std::string unavailable() const override { return media_support_built() ? "" : MEDIA_NOT_BUILT; }
  artifact make(const export_input& input) const override {
    const recording_entry& e = input.copy.item->entry;
    artifact a;
    a.exporter = name();
    const std::string path = dest_subfolder_for(e) + "/" + with_extension(e.result.name, extension());
    const std::string mp4 = path_below(input.destination, path);
    if (!remux_to_mp4(input.copy.dest_path, mp4, times_of(e, input.offset, input.zone), &a.reason)) return a;
    if (!hash_file(mp4, &a.sha256, &a.bytes)) {
      a.reason = "the MP4 copy cannot be read back";
      return a;
    }
    a.path = path;
    a.status = artifact_status::ok;
    a.reason.clear();
    return a;
  }
};
}  // namespace

const exporter& mp4_exporter() {
  static const mp4_export e;
  return e;
}
