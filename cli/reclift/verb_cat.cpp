// reclift-cli cat PATH: a stream of the path adapter on standard output.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/disk_refresh.h"
#include "failure_text.h"
#include "qv.h"
#include "qv_host.h"
#include "verbs.h"

namespace {

constexpr size_t BLOCK_BYTES = 1 << 20;  // the application's download block
constexpr size_t PAGE_BYTES = 4096;      // the kernel copies into page-aligned memory much faster

int run_cat(const verb_args& args) {
  if (args.size() != 1) return usage_error("cat takes one PATH");
  refresh_disks();
  file_rec* f = qv_fopen(args[0].c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "reclift-cli: cannot open %s%s\n", args[0].c_str(), failure_suffix().c_str());
    return EXIT_FAILED;
  }
  // The size the stream holds, to tell its end from a read error.
  const uint64_t expected = qv_stream_bytes_left(f);
  std::unique_ptr<uint8_t, decltype(&std::free)> block(
      static_cast<uint8_t*>(std::aligned_alloc(PAGE_BYTES, BLOCK_BYTES)), &std::free);
  if (!block) {
    qv_fclose(f);
    return EXIT_FAILED;
  }
  // A suspect recording is delivered as it reads, but never as a clean copy.
  char suspect[SUSPECT_REASON_BYTES] = "";
  const bool is_suspect = qv_fsuspect(f, suspect, sizeof suspect) == SUSPECT_FOUND;
  uint64_t copied = 0;
  std::string why;
  while (copied < expected) {
    const size_t want = expected - copied < BLOCK_BYTES ? static_cast<size_t>(expected - copied)
                                                        : BLOCK_BYTES;
    size_t n = qv_fread(block.get(), 1, want, f);
    if (n == 0) {
      why = failure_suffix();
      break;
    }
    if (std::fwrite(block.get(), 1, n, stdout) != n) {
      std::fprintf(stderr, "reclift-cli: writing standard output failed\n");
      qv_fclose(f);
      return EXIT_FAILED;
    }
    copied += n;
  }
  qv_fclose(f);
  if (std::fflush(stdout) != 0) return EXIT_FAILED;
  if (copied < expected) {
    std::fprintf(stderr, "reclift-cli: read error after %llu of %llu bytes of %s%s\n",
                 static_cast<unsigned long long>(copied), static_cast<unsigned long long>(expected),
                 args[0].c_str(), why.c_str());
    return EXIT_FAILED;
  }
  if (is_suspect) {
    std::fprintf(stderr, "reclift-cli: %s: suspect: %s\n", args[0].c_str(), suspect);
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

const verb_registration cat_verb("cat", "PATH: write a recording (or other stream) to standard output",
                                 run_cat);
}  // namespace
