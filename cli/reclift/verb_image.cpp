// reclift-cli image: a raw or E01 image of a disk, read in the order that
// saves the evidence first (system areas, the recordings asked for, every
// other recording newest first, the rest), with its map in ddrescue's format and
// the MD5, SHA-1 and SHA-256 of the image in OUT.hashes. Run it again with
// the same --map to go on where an interrupted run stopped. The disk is
// only read, whatever --write says.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/disk_image.h"
#include "core/disk_refresh.h"
#include "core/ewf_image_writer.h"
#include "core/image_file.h"
#include "core/replace_file.h"
#include "core/search_request.h"
#include "search_filter.h"

namespace {
struct image_args {
  int disk = 0;  // from 1
  std::string out, map;
  verb_args first;  // the selection after --first
  bool have_first = false;
  bool e01 = false;
  ewf_case_fields fields;
  uint64_t segment_bytes = 0;  // raw pieces of this size; 0: one file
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
      if (i + 1 >= args.size() || (args[i + 1] != "raw" && args[i + 1] != "e01"))
        return usage_error("--format takes raw or e01");
      out->e01 = args[++i] == "e01";
      continue;
    }
    std::string* field = a == "--case"              ? &out->fields.case_number
                         : a == "--evidence-number" ? &out->fields.evidence_number
                         : a == "--examiner"        ? &out->fields.examiner
                         : a == "--notes"           ? &out->fields.notes
                                                    : nullptr;
    if (!field && a != "--disk" && a != "--to" && a != "--map" && a != "--segment-size")
      return usage_error("image: unknown option " + a);
    if (i + 1 >= args.size() || args[i + 1].empty()) return usage_error(a + " needs a value");
    const std::string& v = args[++i];
    if (field) {
      *field = v;
    } else if (a == "--disk") {
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (!end || *end || n < 1 || n > 32) return usage_error("--disk takes a number from 1");
      out->disk = static_cast<int>(n);
    } else if (a == "--segment-size") {
      char* end = nullptr;
      const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
      if (!end || *end || v[0] == '-' || n == 0 || n % 512 != 0)
        return usage_error("--segment-size takes a number of bytes, a multiple of 512");
      out->segment_bytes = n;
    } else if (a == "--to") {
      out->out = v;
    } else {
      out->map = v;
    }
  }
  if (out->disk == 0) return usage_error("image needs --disk N");
  if (out->out.empty()) return usage_error("image needs --to OUT");
  if (out->map.empty()) out->map = out->out + ".map";
  if (!out->e01 && !out->fields.case_number.empty() + !out->fields.evidence_number.empty() +
                       !out->fields.examiner.empty() + !out->fields.notes.empty())
    return usage_error("--case, --evidence-number, --examiner and --notes go into an E01 (--format e01)");
  if (out->e01 && out->segment_bytes)
    return usage_error("--segment-size splits raw images; libewf makes the segments of an E01");
  return EXIT_OK;
}

// The E01 is OUT.E01, or OUT when OUT ends in .E01: the name without it.
std::string e01_stem(const std::string& out) {
  const size_t n = out.size();
  if (n > 4 && strcasecmp(out.c_str() + n - 4, ".e01") == 0) return out.substr(0, n - 4);
  return out;
}

int failed(const std::string& error) {
  std::fprintf(stderr, "reclift-cli: %s\n", error.c_str());
  return EXIT_FAILED;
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
  // An E01 is written in order from the start on every run; the raw working
  // image beside it holds what was read out of order and, with the map,
  // is what a killed run resumes from.
  request.out_path = a.e01 ? a.out + ".raw.part" : a.out;
  request.map_path = a.map;
  request.segment_bytes = a.segment_bytes;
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

  std::string error;
  const std::string stem = e01_stem(a.out);
  ewf_image_writer writer;
  if (a.e01) {
    // Without its working image a map that says bytes were read would
    // make an E01 of zeros: the earlier run's E01 is complete.
    struct stat st {};
    if (::stat(a.map.c_str(), &st) == 0 && ::stat(request.out_path.c_str(), &st) != 0)
      return failed(a.map + " is of a finished run (" + request.out_path +
                    " is gone); remove the map to image the disk again");
    const uint64_t bytes = disk_image_bytes(request.disk);
    if (bytes == 0) return failed("no such disk");
    if (!writer.open(stem, bytes, a.fields, &error)) return failed(error);
    request.in_order = [&writer](const uint8_t* data, size_t n, std::string* why) {
      return writer.write(data, n, why);
    };
  }
  image_result result;
  if (!make_disk_image(request, show_progress, &result, &error)) return failed(error);
  if (a.e01) {
    if (!writer.finish(result.hashes, result.unreadable, &error)) return failed(error);
    ::unlink(request.out_path.c_str());
  }
  const uint64_t pieces = a.segment_bytes ? (result.hashes.bytes + a.segment_bytes - 1) / a.segment_bytes : 0;
  const std::string image_name = a.e01 ? stem + ".E01" : pieces ? image_piece_name(a.out, 1, pieces) : a.out;
  const std::string hashes = image_hashes_text(image_name, result);
  std::fputs(hashes.c_str(), stdout);
  if (!replace_file(a.out + ".hashes", hashes, &error)) return failed(error);
  if (!result.unreadable.empty()) {
    uint64_t bad = 0;
    for (const byte_run& r : result.unreadable) bad += r.size;
    std::fprintf(stderr,
                 "reclift-cli: %" PRIu64 " bytes in %zu ranges stayed unreadable: zeros in %s, bad in %s\n",
                 bad, result.unreadable.size(), image_name.c_str(), a.map.c_str());
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

const verb_registration registration(
    "image",
    "--disk N --to OUT [--map OUT.map] [--format raw|e01] [--segment-size BYTES] [--case TEXT] "
    "[--evidence-number TEXT] [--examiner TEXT] [--notes TEXT] [--first [--channel ...] [--type ...] --from "
    "TIME --to TIME]: a raw image of disk N (pieces OUT.001, OUT.002 ... with --segment-size; OUT.E01 with "
    "the case fields with --format e01), the evidence first (system areas, then the recordings of --first, "
    "every other recording newest first, the rest), with a map in ddrescue's format (run again with the "
    "same map to resume) and its MD5, SHA-1 and SHA-256 in OUT.hashes; never writes to the disk",
    run_image, disk_access::never_writes);
}  // namespace
