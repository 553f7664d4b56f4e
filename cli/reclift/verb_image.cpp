// reclift-cli image: a raw image of a disk, read in the order that saves the
// evidence first (system areas, the recordings asked for, every other
// recording newest first, the rest), with its map in ddrescue's format and
// the MD5, SHA-1 and SHA-256 of the image in OUT.hashes. Run it again with
// the same --map to go on where an interrupted run stopped. The disk is
// only read, whatever --write says.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "core/disk_image.h"
#include "core/disk_refresh.h"
#include "core/replace_file.h"
#include "core/search_request.h"
#include "search_filter.h"

namespace {
struct image_args {
  int disk = 0;  // from 1
  std::string out, map;
  verb_args first;  // the selection after --first
  bool have_first = false;
};

int parse(const verb_args& args, image_args* out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--first") {
      out->have_first = true;
      out->first.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a == "--format") {
      if (i + 1 >= args.size()) return usage_error("--format needs raw");
      if (args[++i] != "raw") return usage_error("--format: only raw images are made so far");
      continue;
    }
    if (a != "--disk" && a != "--to" && a != "--map") return usage_error("image: unknown option " + a);
    if (i + 1 >= args.size() || args[i + 1].empty()) return usage_error(a + " needs a value");
    const std::string& v = args[++i];
    if (a == "--disk") {
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (!end || *end || n < 1 || n > 32) return usage_error("--disk takes a number from 1");
      out->disk = static_cast<int>(n);
    } else if (a == "--to") {
      out->out = v;
    } else {
      out->map = v;
    }
  }
  if (out->disk == 0) return usage_error("image needs --disk N");
  if (out->out.empty()) return usage_error("image needs --to OUT");
  if (out->map.empty()) out->map = out->out + ".map";
  return EXIT_OK;
}

std::string gib(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f GiB", static_cast<double>(bytes) / (1u << 30));
  return text;
}

void show_progress(const image_progress& p) {
  std::fprintf(stderr,
               "image: pass %d of %d, %s of %s, %.1f MB/s, %" PRIu64 " bytes unreadable, %.0f s left\n",
               p.pass, IMAGE_PASSES, gib(p.done_bytes).c_str(), gib(p.total_bytes).c_str(),
               p.bytes_per_second / 1e6, p.bad_bytes, p.seconds_left);
}

int run_image(const verb_args& args) {
  image_args a;
  if (const int status = parse(args, &a)) return status;
  image_request request;
  request.disk = a.disk - 1;
  request.out_path = a.out;
  request.map_path = a.map;
  request.command_line = "reclift-cli image";
  for (const std::string& s : args) request.command_line += " " + s;

  std::vector<held_entry> first;
  if (a.have_first) {
    verb_args selection = a.first;
    selection.insert(selection.begin(), {"--disk", std::to_string(a.disk)});
    search_filter filter;
    if (const int status = parse_search_filter(selection, false, false, &filter)) return status;
    const int status = run_search_filter(filter, &first);
    if (status == EXIT_USAGE) return status;
  } else {
    refresh_disks();
  }
  for (const held_entry& h : first) request.first.push_back(h.entry);
  request.all = every_recording(request.disk);

  image_result result;
  std::string error;
  if (!make_disk_image(request, show_progress, &result, &error)) {
    std::fprintf(stderr, "reclift-cli: %s\n", error.c_str());
    return EXIT_FAILED;
  }
  const std::string hashes = image_hashes_text(a.out, result);
  std::fputs(hashes.c_str(), stdout);
  if (!replace_file(a.out + ".hashes", hashes, &error)) {
    std::fprintf(stderr, "reclift-cli: %s\n", error.c_str());
    return EXIT_FAILED;
  }
  if (!result.unreadable.empty()) {
    uint64_t bad = 0;
    for (const byte_run& r : result.unreadable) bad += r.size;
    std::fprintf(stderr,
                 "reclift-cli: %" PRIu64 " bytes in %zu ranges stayed unreadable: zeros in %s, bad in %s\n",
                 bad, result.unreadable.size(), a.out.c_str(), a.map.c_str());
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

const verb_registration registration(
    "image",
    "--disk N --to OUT [--map OUT.map] [--format raw] [--first [--channel ...] [--type ...] --from TIME --to "
    "TIME]: a raw image of disk N, the evidence first (system areas, then the recordings of --first, every "
    "other recording newest first, the rest), with a map in ddrescue's format (run again with the same map "
    "to "
    "resume) and its MD5, SHA-1 and SHA-256 in OUT.hashes; never writes to the disk",
    run_image, disk_access::never_writes);
}  // namespace
