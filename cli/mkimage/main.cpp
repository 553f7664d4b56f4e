// zizo-mkimage: makes a ZIZO disk image and writes recordings into it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/print.h"
#include "image_maker.h"

namespace {

const char USAGE[] =
    "usage: zizo-mkimage [--size BYTES] [--partitions N] [--cluster-sectors K] [--wrap]\n"
    "                    [--clock-back SECONDS@LINE] [--crash] [--sparse] [--verbose] IMAGE RECORDINGS\n"
    "  --size BYTES          size of the sparse image (default 1073741824)\n"
    "  --partitions N        N equal partitions (1 to 4, default 1)\n"
    "  --cluster-sectors K   sectors per cluster, a power of two (default: the largest up to\n"
    "                        4096 that fits the size)\n"
    "  --wrap                repeat the recordings until the partitions have wrapped\n"
    "  --clock-back S@LINE   set the clock back S seconds before the recording at LINE\n"
    "  --crash               stop before the last recording is closed and the headers saved\n"
    "  --sparse              write no payload: the recordings' bytes read as zeros and take\n"
    "                        no space (large benchmark images)\n"
    "  --verbose             show the file system's messages on standard error\n"
    "  --version             show the version\n"
    "RECORDINGS lists one recording a line: CHANNEL TYPE MEDIA START DURATION BYTES [PAYLOAD]\n"
    "  e.g. 1 R dav 2024-03-14T08:00:00 600 50000000   ('#' starts a comment)\n";

// Status 2 sets a bad command line apart from status 1, which main returns when a file cannot be
// read, parsed or written.
int usage(const std::string& message) {
  std::fprintf(stderr, "zizo-mkimage: %s\n%s", message.c_str(), USAGE);
  return 2;
}

bool number(const char* text, unsigned long long* out) {
  // Digits only, so a sign, a space or an empty text is refused; at most 15 digits keep
  // std::stoull from throwing out of range. *out stays as it was on failure.
  if (!*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 15) return false;
  *out = std::stoull(text);
  return true;
}

// Print sink for runs without --verbose; it drops each message.
void discard(const char*, void*) {}

}  // namespace

int main(int argc, char** argv) {
  image_options opt;
  bool verbose = false;
  int i = 1;
  // Options end at the first argument that does not start with '-', so they must come before
  // IMAGE.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string a = argv[i];
    unsigned long long n = 0;
    // A missing value becomes empty text, which number refuses; the option then falls through to
    // the last else and is reported as bad.
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("zizo-mkimage %s\n", RECLIFT_VERSION);
      return 0;
    } else if (a == "--wrap") {
      opt.wrap = true;
    } else if (a == "--crash") {
      opt.crash = true;
    } else if (a == "--sparse") {
      opt.sparse = true;
    } else if (a == "--verbose") {
      verbose = true;
    } else if (a == "--size" && number(value, &n) && n > 0) {
      opt.size_bytes = n;
      ++i;
    } else if (a == "--partitions" && number(value, &n) && n >= 1 && n <= 4) {
      opt.partitions = static_cast<int>(n);
      // n & (n - 1) clears the lowest set bit, so it is 0 just for a power of two: 4096 & 4095 is
      // 0, while 4097 & 4096 is 4096.
      ++i;
    } else if (a == "--cluster-sectors" && number(value, &n) && n > 0 && n <= 65536 && (n & (n - 1)) == 0) {
      opt.cluster_sectors = static_cast<uint32_t>(n);
      ++i;
    } else if (a == "--clock-back") {
      unsigned long long seconds = 0, line = 0;
      std::string v = value;
      size_t at = v.find('@');
      // For "3600@5", at is 4, seconds is 3600 and line is 5. The npos test comes first, so text
      // without '@' never reaches the split. The limit of 365 days, 31536000 seconds, fits the
      // int32_t below.
      if (at == std::string::npos || !number(v.substr(0, at).c_str(), &seconds) ||
          !number(v.substr(at + 1).c_str(), &line) || seconds == 0 || seconds > 86400 * 365 || line == 0) {
        return usage("--clock-back needs SECONDS@LINE");
      }
      opt.clock_back = static_cast<int32_t>(seconds);
      opt.clock_back_line = static_cast<int>(line);
      ++i;
    } else {
      return usage("bad option or value: " + a);
    }
  }
  if (argc - i != 2) return usage("needs IMAGE and RECORDINGS");
  const std::string image = argv[i], list_path = argv[i + 1];
  std::ifstream list_file(list_path);
  if (!list_file) {
    std::fprintf(stderr, "zizo-mkimage: cannot read %s\n", list_path.c_str());
    return 1;
  }
  std::ostringstream text;
  text << list_file.rdbuf();
  std::vector<recording_plan> list;
  std::string error;
  if (!parse_recordings(text.str(), &list, &error)) {
    std::fprintf(stderr, "zizo-mkimage: %s: %s\n", list_path.c_str(), error.c_str());
    return 1;
  }
  if (opt.clock_back_line != 0 && std::none_of(list.begin(), list.end(), [&](const recording_plan& r) {
        return r.line == opt.clock_back_line;
      })) {
    std::fprintf(stderr, "zizo-mkimage: --clock-back: line %d lists no recording\n", opt.clock_back_line);
    return 1;
  }
  // The sink is in place before make_image starts, so the choice covers its first message too.
  fs_set_print_sink(verbose ? fs_print_to_stderr : discard, nullptr);
  image_report report;
  const bool ok = make_image(image, opt, list, &report, &error);
  // A failed run still prints its report if partitions were recorded in it; the error follows on
  // standard error.
  if (!report.partitions.empty()) std::fputs(format_report(image, opt, report).c_str(), stdout);
  if (!ok) {
    std::fprintf(stderr, "zizo-mkimage: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
