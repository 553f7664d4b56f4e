#include "core/manifest.h"

#include <cstdio>

#include "core/local_time.h"

namespace {
const char* status_text(copy_status s) {
  switch (s) {
    case copy_status::ok:
      return "ok";
    case copy_status::failed:
      return "failed";
    default:
      return "cancelled";
  }
}

std::string when(int y, int mo, int d, int h, int mi, int s) {
  char text[20];
  format_civil_time({y, mo, d, h, mi, s}, text);
  return text;
}
}  // namespace

std::string CsvField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string ManifestOffsetLine(const clock_offset& offset) {
  return "# clock offset " + format_offset(offset.seconds) + " (real = recorder + offset), given as " +
         offset.text;
}

std::string ManifestText(const std::vector<copy_report>& reports, const clock_offset& offset) {
  std::string text;
  if (offset.given) text = ManifestOffsetLine(offset) + "\n";
  text += "destination,source,disk,partition,channel,start,end,bytes,sha256,status";
  bool playable = false;
  for (const copy_report& r : reports) playable = playable || !r.playable_status.empty();
  if (offset.given) text += ",real_start,real_end";
  text += playable ? ",playable,playable_sha256,playable_status\n" : "\n";
  for (const copy_report& r : reports) {
    const RecordingEntry& e = r.item->entry;
    std::vector<std::string> fields = {
        r.dest_path,
        r.source_path,
        "Disk" + std::to_string(e.disk + 1),
        std::to_string(e.partition),
        std::to_string(e.channel + 1),
        when(e.start_year, e.start_month, e.start_day, e.start_hour, e.start_minute, e.start_second),
        when(e.end_year, e.end_month, e.end_day, e.end_hour, e.end_minute, e.end_second),
        std::to_string(r.bytes_copied),
        r.hashed ? Sha256::Hex(r.sha256) : std::string(),
        status_text(r.status)};
    if (offset.given) {
      fields.push_back(corrected_text({e.start_year, e.start_month, e.start_day, e.start_hour,
                                       e.start_minute, e.start_second},
                                      offset));
      fields.push_back(corrected_text(
          {e.end_year, e.end_month, e.end_day, e.end_hour, e.end_minute, e.end_second}, offset));
    }
    if (playable) {
      fields.push_back(r.playable);
      fields.push_back(r.playable_sha256);
      fields.push_back(r.playable_status);
    }
    bool first = true;
    for (const std::string& f : fields) {
      if (!first) text += ',';
      text += CsvField(f);
      first = false;
    }
    text += '\n';
  }
  return text;
}

bool WriteManifest(const std::string& path, const std::vector<copy_report>& reports,
                   const clock_offset& offset) {
  const std::string text = ManifestText(reports, offset);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written;
}
