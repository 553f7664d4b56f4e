// reclift-cli cat PATH: a stream of the path adapter on standard output.
#include <cstdio>
#include <vector>

#include "common/print.h"
#include "core/disk_refresh.h"
#include "file/file_rec.h"
#include "qv.h"
#include "verbs.h"

namespace {

constexpr size_t BLOCK_BYTES = 1 << 20;  // the application's download block

int run_cat(const verb_args& args) {
  if (args.size() != 1) return usage_error("cat takes one PATH");
  fs_set_print_sink(fs_print_to_stderr, nullptr);
  refresh_disks();
  file_rec* f = qv_fopen(args[0].c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "reclift-cli: cannot open %s\n", args[0].c_str());
    return EXIT_FAILED;
  }
  // The size the stream holds, to tell its end from a read error.
  const uint64_t expected = f->file_size > f->pos ? f->file_size - f->pos : 0;
  std::vector<uint8_t> block(BLOCK_BYTES);
  uint64_t copied = 0;
  for (;;) {
    size_t n = qv_fread(block.data(), 1, block.size(), f);
    if (n == 0) break;
    if (std::fwrite(block.data(), 1, n, stdout) != n) {
      std::fprintf(stderr, "reclift-cli: writing standard output failed\n");
      qv_fclose(f);
      return EXIT_FAILED;
    }
    copied += n;
  }
  qv_fclose(f);
  if (std::fflush(stdout) != 0) return EXIT_FAILED;
  if (copied < expected) {
    std::fprintf(stderr, "reclift-cli: read error after %llu of %llu bytes of %s\n",
                 static_cast<unsigned long long>(copied), static_cast<unsigned long long>(expected),
                 args[0].c_str());
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

const verb_registration cat_verb("cat", "PATH: write a recording (or other stream) to standard output",
                                 run_cat);
}  // namespace
