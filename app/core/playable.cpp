/*
 * Turns finished copies into MP4 files and notes the outcome in each report. For a report with
 * status ok, the recorder's start time is shifted by the clock offset, written as text and handed
 * to the remux, and the resulting file is then read back for its hash. A failure is noted in that
 * report alone and the loop goes on with the next.
 */
#include "core/playable.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/media.h"
#include "core/sha256.h"

namespace {
bool hash_file(const std::string& path, std::string* hex) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  sha256_hash hash;
  std::vector<char> buffer(1 << 20);
  // The last read usually comes up short and sets the fail state, yet its bytes still count
  // through gcount(): a file of 2.5 MiB is hashed as 1, 1 and 0.5 MiB.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    hash.update(buffer.data(), static_cast<size_t>(in.gcount()));
  }
  // Reaching the end sets the fail bit as well, so only bad() tells a real read error from a
  // normal finish.
  if (in.bad()) return false;
  *hex = sha256_hash::hex(hash.finish());
  return true;
}
}  // namespace

std::string playable_path_for(const std::string& copy_path) {
  return std::filesystem::path(copy_path).replace_extension(".mp4").string();
}

std::string utc_text_of(const civil_time& local) {
  int64_t t = 0;
  if (!wall_time_of(local, &t)) return "";
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (!gmtime_r(&tt, &tm)) return "";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

void make_playable_copies(std::vector<copy_report>& reports, const clock_offset& offset) {
  for (copy_report& r : reports) {
    if (r.status != copy_status::ok) continue;
    const recording_entry& e = r.item->entry;
    civil_time start{e.start_year, e.start_month, e.start_day, e.start_hour, e.start_minute, e.start_second};
    if (offset.given) shift_civil_time(start, offset.seconds, &start);
    const std::string mp4 = playable_path_for(r.dest_path);
    std::string why;
    if (!remux_to_mp4(r.dest_path, mp4, utc_text_of(start), &why)) {
      r.playable_status = why;
      continue;
    }
    if (!hash_file(mp4, &r.playable_sha256)) {
      r.playable_status = "the MP4 copy cannot be read back";
      continue;
    }
    // Set only after the hash succeeded, so a path stored here comes with its playable_sha256.
    r.playable = mp4;
    r.playable_status = "ok";
  }
}
