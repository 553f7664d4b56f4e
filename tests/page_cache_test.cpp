// Whether a download's pieces are all in memory, which alone lets several
// readers share a drive: a file just written is, a range dropped from the
// page cache is not, nor anything that is not a regular file or lies past
// its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/page_cache.h"
#include "temp_dir.h"
#include "skip_reason.h"

namespace {
constexpr uint64_t MiB = 1 << 20;
constexpr long TMPFS_MAGIC_NUMBER = 0x01021994;

entry_plan direct_plan(int fd, const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  entry_plan p;
  p.direct = true;
  for (const auto& r : ranges) p.pieces.push_back({r.first / 512, fd, r.first, r.second});
  return p;
}

struct written_file {
  temp_dir dir;
  int fd = -1;
  written_file() {
    fd = open(dir.file("image").c_str(), O_RDWR | O_CREAT, 0644);
    const std::string block(MiB, 'x');
    for (int i = 0; i < 8; ++i) EXPECT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(MiB));
  }
  ~written_file() { close(fd); }
};

TEST(PageCache, AFileJustWrittenIsInMemoryAndNothingElseIs) {
  written_file f;
  const entry_plan whole = direct_plan(f.fd, {{0, 8 * MiB}});
  const entry_plan parts = direct_plan(f.fd, {{512, 4096}, {3 * MiB, MiB + 512}});
  EXPECT_TRUE(pieces_in_page_cache({&whole, &parts}));
  EXPECT_TRUE(pieces_in_page_cache({}));

  entry_plan through_core;  // not read straight from the drive: not asked about
  through_core.pieces.push_back({0, -1, 0, MiB});
  EXPECT_TRUE(pieces_in_page_cache({&whole, &through_core}));

  const entry_plan past_end = direct_plan(f.fd, {{7 * MiB, 2 * MiB}});
  EXPECT_FALSE(pieces_in_page_cache({&whole, &past_end}));

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const entry_plan of_pipe = direct_plan(pipe_fds[0], {{0, 4096}});
  EXPECT_FALSE(pieces_in_page_cache({&of_pipe}));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  const entry_plan closed = direct_plan(pipe_fds[0], {{0, 4096}});
  EXPECT_FALSE(pieces_in_page_cache({&closed}));
}

TEST(PageCache, ARangeDroppedFromThePageCacheIsNotInMemory) {
  written_file f;
  struct statfs fs {};
  ASSERT_EQ(fstatfs(f.fd, &fs), 0);
  if (fs.f_type == TMPFS_MAGIC_NUMBER) GTEST_SKIP() << needs_machine("tmpfs keeps every page in memory");
  ASSERT_EQ(fdatasync(f.fd), 0);
  ASSERT_EQ(posix_fadvise(f.fd, 5 * MiB, MiB, POSIX_FADV_DONTNEED), 0);
  const entry_plan before = direct_plan(f.fd, {{0, 5 * MiB}});
  const entry_plan dropped = direct_plan(f.fd, {{4 * MiB, 2 * MiB}});
  EXPECT_TRUE(pieces_in_page_cache({&before}));
  EXPECT_FALSE(pieces_in_page_cache({&before, &dropped}));
}
}  // namespace
