// reclift-cli ls PATH: the entries of a folder as the mount shows them: the
// days of a partition (/mnt/idea0), the channel folders of a day
// (/mnt/idea0/2012-03-14), the recordings of a channel on a day
// (/mnt/idea0/2012-03-14/001), or one recording; a final "/*" lists the
// folder too.
#include <cstdio>
#include <string>
#include <vector>

#include "adapt/find_result_layout.h"
#include "core/disk_refresh.h"
#include "core/json_writer.h"
#include "json_text.h"
#include "ls_path.h"
#include "qv.h"
#include "qv_host.h"
#include "verbs.h"

namespace {

struct entry {
  std::string name;
  uint64_t size = 0;
  int64_t start = 0;
  std::string suspect;  // a suspect recording's reason
};

// A folder's name, or a recording's name, size in bytes, start (seconds) and,
// in JSON, its state: "ok", or "suspect" with the reason.
std::string entry_text(const entry& e, bool folder, bool json) {
  if (json) {
    json_object o;
    o.text("name", e.name);
    if (folder) return o.done();
    o.number("size", e.size).number("start", e.start);
    if (!e.suspect.empty())
      o.text("state", "suspect").text("reason", e.suspect);
    else
      o.text("state", "ok");
    return o.done();
  }
  return folder ? e.name : e.name + "\t" + std::to_string(e.size) + "\t" + std::to_string(e.start);
}

// The entries of a listing pattern: days, or recordings with their state.
std::vector<entry> listed(const std::string& pattern, bool recordings) {
  std::vector<entry> out;
  uint8_t record[find_result_layout::RECORD_SIZE];
  intptr_t handle = qv_findfirst(pattern.c_str(), record);
  if (handle == ADAPT_NO_LISTING) return out;
  do {
    const find_result r = find_result_decode(record);
    char suspect[SUSPECT_REASON_BYTES] = "";
    if (!recordings || qv_findsuspect(handle, suspect, sizeof suspect) != SUSPECT_FOUND) suspect[0] = '\0';
    out.push_back({r.name, r.size, r.start, suspect});
  } while (qv_findnext(handle, record) == ADAPT_OK);
  qv_findclose(handle);
  return out;
}

// The channel folders of a day that hold recordings; folder 000 (every
// channel) is left out, as in the mount.
std::vector<entry> channel_folders(const std::string& day_folder) {
  std::vector<entry> out;
  uint8_t record[find_result_layout::RECORD_SIZE];
  for (unsigned c = 1; c <= MAX_CHANNEL_FOLDER; ++c) {
    char name[8];
    std::snprintf(name, sizeof name, "%03u", c);
    const intptr_t handle = qv_findfirst((day_folder + "/" + name + "/*").c_str(), record);
    if (handle == ADAPT_NO_LISTING) continue;
    qv_findclose(handle);
    out.push_back({name, 0, 0, ""});
  }
  return out;
}

// The entries PATH names; false when it names nothing that is there.
bool entries_of(const ls_target& t, std::vector<entry>* out) {
  switch (t.level) {
    case ls_level::partition: *out = listed(t.folder + "/*", false); return true;
    case ls_level::day: {
      *out = channel_folders(t.folder);
      if (!out->empty() || t.entries_pattern) return true;
      // A listed day whose recordings no channel folder shows is still there.
      const std::string day = t.folder.substr(t.folder.rfind('/') + 1);
      for (const entry& d : listed(t.folder.substr(0, t.folder.rfind('/')) + "/*", false))
        if (d.name == day) return true;
      return false;
    }
    case ls_level::channel: *out = listed(t.folder + "/*", true); return !out->empty() || t.entries_pattern;
    case ls_level::recording:
      for (entry& e : listed(t.folder + "/*", true)) {
        if (e.name == t.name) {
          out->push_back(std::move(e));
          return true;
        }
      }
      return false;
  }
  return false;
}

int run_ls(const verb_args& args) {
  verb_args rest;
  const bool json = take_json_flag(args, &rest);
  if (rest.size() != 1) return usage_error("ls takes one PATH");
  refresh_disks();
  const std::string& path = rest[0];
  if (!qv_path_partition_mounted(path.c_str())) {
    std::fprintf(stderr, "reclift-cli: %s names no mounted partition\n", path.c_str());
    return EXIT_FAILED;
  }
  ls_target target;
  std::vector<entry> entries;
  if (!parse_ls_path(path, &target) || !entries_of(target, &entries)) {
    std::fprintf(stderr, "reclift-cli: %s: no such day, channel folder or recording\n", path.c_str());
    return EXIT_FAILED;
  }
  const bool folders = target.level == ls_level::partition || target.level == ls_level::day;
  std::vector<std::string> lines;
  for (const entry& e : entries) {
    // A suspect recording is listed as it is, and named on standard error.
    if (!e.suspect.empty())
      std::fprintf(stderr, "reclift-cli: %s: suspect: %s\n", e.name.c_str(), e.suspect.c_str());
    lines.push_back(entry_text(e, folders, json));
  }
  if (json) {
    print_json_array(lines);
  } else {
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  }
  return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_FAILED;
}

const verb_registration ls_verb("ls",
                                "PATH [--json]: list a folder: the days of a partition (/mnt/idea0), the "
                                "channel folders of a day (/mnt/idea0/YYYY-MM-DD), the recordings of a "
                                "channel (/mnt/idea0/YYYY-MM-DD/CCC: name, size, start), or one recording; "
                                "PATH/* lists the same",
                                run_ls);
}  // namespace
