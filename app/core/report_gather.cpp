/*
 * Collects the facts a report is built from: the drives behind the core, their partitions, and the
 * recordings named in a download's manifest. Drives and partitions are asked of the core as it
 * stands now, and drives can also be hashed in full; recordings come from the manifest's text rows
 * alone. Missing or unreadable facts mostly leave a field empty instead of ending the gathering.
 * Times are kept as the recorder wrote them, with corrected and UTC forms beside them when an
 * offset or a zone is given.
 */
#include "core/report_gather.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/exporter.h"
#include "core/evidence_hash.h"
#include "core/wall_time.h"
#include "core/recording_name.h"
#include "core/search_walk.h"
#include "core/sha256.h"
#include "drive_info.h"
#include "qv.h"
#include "qv_host.h"

namespace {
std::string first_line_of(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return "";
  const size_t end = line.find_last_not_of(" \t\r\n");
  const size_t begin = line.find_first_not_of(" \t");
  // A line of blanks alone has no last character to find and gives an empty text; that test also
  // guards begin.
  return end == std::string::npos ? "" : line.substr(begin, end - begin + 1);
}

std::string access_of(const drive_facts& f) {
  // Asked before read_only, so a drive with both flags set is described by the fuller text.
  if (f.writes_in_memory) return "read-only (writes kept in memory, the drive is unchanged)";
  if (f.read_only) return "read-only";
  return "read-write: repairs at mount may have been written";
}

std::string civil_text(const civil_time& t) {
  char text[20];
  format_civil_time(t, text);
  return text;
}

int number_or_zero(const std::string& text) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number from 0 to 999999: "12" gives 12, while "12x", "-1" and
  // "1000000" give 0. Callers cannot tell a missing value from a real 0.
  return end && *end == '\0' && v >= 0 && v < 1000000 ? static_cast<int>(v) : 0;
}

// What is wrong with a mounted partition or was repaired at this mount.
std::vector<std::string> findings_of(int disk, int part, const partition_facts& facts) {
  std::vector<std::string> found;
  char why[SUSPECT_REASON_BYTES];
  if (qv_partition_suspect(disk, part, why, sizeof why) == SUSPECT_FOUND)
    found.push_back(std::string("suspect header: ") + why);
  // The findings are independent of one another, so a partition can collect several; an empty list
  // means none of these checks had anything to tell.
  if (facts.error_flag != 0)
    found.push_back(
        "error flag " + std::to_string(facts.error_flag) +
        ": read errors in the system areas at mount; the partition is left out of its type's ring");
  if (facts.restored_at_mount) {
    found.push_back(facts.restore_result == 0
                        ? "left open by the recorder: crash restore closed its open recordings at this mount"
                        : "left open by the recorder: crash restore ended early with error " +
                              std::to_string(facts.restore_result) + "; the partition stays marked open");
  }
  if (facts.dropped_first != 0)
    found.push_back("crash restore dropped the older section, clusters " +
                    std::to_string(facts.dropped_first) + " to " + std::to_string(facts.dropped_last) +
                    ": its recordings no longer list");
  // System-area sectors that could not be read, each with what it holds.
  const int unreadable = qv_unreadable_system_notes(disk, part, -1, nullptr, 0);
  for (int i = 0; i < unreadable; ++i) {
    char line[256] = "";
    qv_unreadable_system_notes(disk, part, i, line, sizeof line);
    found.push_back(line);
  }
  const int bad = qv_count_bad_start_times(disk, part);
  if (bad > 0)
    found.push_back(std::to_string(bad) +
                    " recording(s) whose start time is no date, left out of every listing");
  return found;
}

// Made absolute and tidied as text only, so symbolic links in the path stay as given. If that
// fails, the path is returned unchanged.
std::string absolute_path(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// The hashes made against the ones an EWF image stores.
std::string stored_hash_check(const report_drive& d) {
  // Three results: empty when the image stores no hash, "match" when each stored one agrees,
  // otherwise a text naming those that differ. A hash that is not stored is not compared.
  if (d.stored_md5.empty() && d.stored_sha1.empty()) return "";
  std::string differs;
  if (!d.stored_md5.empty() && d.stored_md5 != d.md5) differs += "MD5 " + d.md5 + " differs from the image's";
  if (!d.stored_sha1.empty() && d.stored_sha1 != d.sha1)
    differs += (differs.empty() ? "" : "; ") + ("SHA-1 " + d.sha1 + " differs from the image's");
  return differs.empty() ? "match" : differs;
}

std::string value_of(const std::map<std::string, std::string>& row, const char* key) {
  const auto it = row.find(key);
  return it == row.end() ? "" : it->second;
}
}  // namespace

// Looks the device up in sysfs by its kernel name. Links are resolved first, since a path such as
// one under /dev/disk/by-id does not end in that name. If the path cannot be resolved, both
// outputs keep what they held.
void block_device_identity(const std::string& device_path, std::string* model, std::string* serial) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(device_path, ec);
  if (ec) return;
  const std::string device = "/sys/class/block/" + real.filename().string() + "/device/";
  *model = first_line_of(device + "model");
  *serial = first_line_of(device + "serial");
  // Some devices offer no serial file there; the wwid then serves as the identifier.
  if (serial->empty()) *serial = first_line_of(device + "wwid");
}

// One record per disk, in the core's order, so the index is the disk number. Hashing reads each
// whole drive and is done only on request; progress may be empty.
std::vector<report_drive> gather_drives(bool hash_evidence, const hash_progress& progress) {
  const drive_report found = describe_drives();
  std::vector<report_drive> drives;
  for (size_t i = 0; i < found.disks.size(); ++i) {
    const disk_backing& b = found.disks[i];
    report_drive d;
    d.disk = static_cast<int>(i);
    d.kind = b.facts.kind;
    d.path = absolute_path(b.facts.path);
    d.pieces = b.facts.pieces;
    d.stored_md5 = b.facts.stored_md5;
    d.stored_sha1 = b.facts.stored_sha1;
    d.acquisition = b.facts.acquisition;
    d.bytes = b.sectors * 512;
    d.access = access_of(b.facts);
    if (d.kind == "block device") block_device_identity(d.path, &d.model, &d.serial);
    if (hash_evidence) {
      evidence_hashes h;
      std::string error;
      if (hash_whole_disk(
              d.disk, d.bytes,
              [&](uint64_t done, uint64_t total) {
                if (progress) progress(d.disk, done, total);
              },
              &h, &error)) {
        d.sha256 = h.sha256;
        d.md5 = h.md5;
        d.sha1 = h.sha1;
        // Has to follow the assignments above, because it compares the stored hashes with d.md5
        // and d.sha1.
        d.stored_check = stored_hash_check(d);
      } else {
        // The drive still goes into the report, with the reason in place of its hashes.
        d.hash_problem = error;
      }
    }
    drives.push_back(std::move(d));
  }
  return drives;
}

// Walks the partition tables of disks 0 to disk_count - 1. A disk whose table cannot be read adds
// nothing; a partition that is not mounted is still listed, with its place and size but without
// findings or times.
std::vector<report_partition> gather_partitions(int disk_count, const clock_offset& offset) {
  std::vector<report_partition> partitions;
  for (int disk = 0; disk < disk_count; ++disk) {
    partition_pair table[PARTITIONS_PER_DISK]{};
    if (read_partitions(disk, table) != 0) continue;
    for (int part = 0; part < PARTITIONS_PER_DISK; ++part) {
      // A size of 0 marks an unused slot of the table.
      if (table[part].size == 0) continue;
      report_partition p;
      p.disk = disk;
      p.partition = part;
      p.first_sector = table[part].start;
      p.sectors = table[part].size;
      partition_facts facts{};
      p.mounted = qv_partition_facts(disk, part, &facts);
      if (p.mounted) {
        p.wrapped = facts.wrapped;
        p.error_flag = facts.error_flag;
        p.findings = findings_of(disk, part, facts);
        char path[64];
        // Disk 0, partition 1 gives /mnt/idea1/DVRWorkDirectory.
        std::snprintf(path, sizeof path, "/mnt/ide%c%d/DVRWorkDirectory", static_cast<char>('a' + disk),
                      part);
        uint8_t record[WORK_DIR_BYTES]{};
        int64_t first = 0, last = 0;
        civil_time a{}, b{};
        if (file_rec* f = qv_fopen(path, "rb")) {
          const size_t got = qv_fread(record, WORK_DIR_BYTES, 1, f);
          qv_fclose(f);
          // The record is read as one item, so got is 1 only when all its bytes came. Both times
          // must also be valid dates, otherwise neither is reported.
          if (got == 1 && work_dir_period(record, &first, &last) && wall_civil(first, &a) &&
              wall_civil(last, &b)) {
            p.first_time = civil_text(a);
            p.last_time = civil_text(b);
            if (offset.given) {
              p.real_first_time = corrected_text(a, offset);
              p.real_last_time = corrected_text(b, offset);
            }
          }
        }
      }
      partitions.push_back(std::move(p));
    }
  }
  return partitions;
}

// Makes one recording of each manifest row, in the manifest's order. A column the row lacks reads
// as empty text, or as 0 for a number, so a manifest with fewer columns still gives its
// recordings.
std::vector<report_recording> recordings_of(const manifest_contents& manifest, const clock_offset& offset,
                                            const recorder_zone& zone) {
  std::vector<report_recording> out;
  for (const auto& row : manifest.rows) {
    report_recording r;
    r.destination = value_of(row, "destination");
    r.source = value_of(row, "source");
    // The name is taken from the end of the destination, and the type from the first brackets of
    // that name, not from columns of their own.
    r.name = std::filesystem::path(r.destination).filename().string();
    r.disk = value_of(row, "disk");
    r.partition = number_or_zero(value_of(row, "partition"));
    r.channel = number_or_zero(value_of(row, "channel"));
    r.type = std::string(name_type_text(r.name));
    r.start = value_of(row, "start");
    r.end = value_of(row, "end");
    civil_time t{};
    // t is shared by the four conversions, so each one parses its own text again first. A time
    // that does not parse leaves its corrected and UTC fields empty.
    if (offset.given && parse_civil_time(r.start.c_str(), &t)) r.real_start = corrected_text(t, offset);
    if (offset.given && parse_civil_time(r.end.c_str(), &t)) r.real_end = corrected_text(t, offset);
    if (zone.given && parse_civil_time(r.start.c_str(), &t)) r.utc_start = utc_text_of(t, offset, zone);
    if (zone.given && parse_civil_time(r.end.c_str(), &t)) r.utc_end = utc_text_of(t, offset, zone);
    r.bytes = std::strtoull(value_of(row, "bytes").c_str(), nullptr, 10);
    r.sha256 = value_of(row, "sha256");
    r.status = value_of(row, "status");
    r.reason = value_of(row, "reason");
    r.listing = value_of(row, "listing");
    r.completeness = value_of(row, "completeness");
    r.recovered_reason = value_of(row, "recovered_reason");
    r.holes = value_of(row, "holes");
    r.exports = exports_of_row(row);
    out.push_back(std::move(r));
  }
  return out;
}

// The time on this computer's clock, in its own zone, with the distance from UTC at the end, as in
// "2024-05-01 14:03:09 +0200".
std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &tm);
  return text;
}
