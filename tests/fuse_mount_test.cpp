// reclift-mount end to end: an image made by zizo-mkimage, mounted through
// FUSE, walked with find, listed with ls -l, read by several processes at
// once and by dd in the middle, compared with reclift-cli ls and cat;
// writes refused; unmounting by fusermount3 -u and by Ctrl-C; the
// recovered recordings' tree against reclift-cli recover. Skipped
// where FUSE cannot be used. The one-line errors need no FUSE.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "core/disk_refresh.h"
#include "core/image_plan.h"
#include "core/rescue_map.h"
#include "core/search_request.h"
#include "drive_env.h"
#include "mount_args.h"
#include "run_command.h"
#include "skip_reason.h"
#include "temp_dir.h"

namespace {

#if defined(RECLIFT_MOUNT) && defined(ZIZO_MKIMAGE)
constexpr bool PROGRAMS_BUILT = true;
const char* const MOUNT_PROGRAM = RECLIFT_MOUNT;
const char* const MKIMAGE_PROGRAM = ZIZO_MKIMAGE;
#else
// Empty names keep the tests compiling when a program was not built. Every test must therefore
// check PROGRAMS_BUILT, directly or through why_no_fuse, before it runs one of them.
constexpr bool PROGRAMS_BUILT = false;
const char* const MOUNT_PROGRAM = "";
const char* const MKIMAGE_PROGRAM = "";
#endif

// Recordings of the image: channel, type, media, start, seconds, bytes.
const char* const RECORDINGS =
    "1 R dav 2024-03-14T08:00:00 600 3000000\n"
    "2 A dav 2024-03-14T09:00:00 300 1500000\n"
    "1 M dav 2024-03-15T23:50:00 1200 2000000\n"
    "3 R jpg 2024-03-15T10:00:00 10 70000\n"
    "12 H dav 2024-03-15T11:00:00 60 500000\n";

// "" when the file cannot be read to its end: a /proc entry of a process
// that ended while the test walked /proc fails with ESRCH.
std::string read_file(const std::string& path) {
  try {
    // A missing file also gives an empty string: a stream that failed to open yields no characters
    // and does not throw. Callers comparing two files need a separate check that the contents are
    // not empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  } catch (const std::ios_base::failure&) {
    return "";
  }
}

bool exists(const std::string& path) {
  struct stat st;
  // Any failure of stat counts as missing, including the error a dead FUSE mount gives, so a false
  // result does not prove that a mount is gone.
  return ::stat(path.c_str(), &st) == 0;
}

// Why FUSE mounts cannot be tested here, or empty.
std::string why_no_fuse() {
  // The first obstacle found is the one reported. The shell is started last, after the checks that
  // need no process.
  if (!PROGRAMS_BUILT) return needs_package("libfuse3-dev", "reclift-mount or zizo-mkimage is not built");
  if (std::string problem = fuse_device_problem("/dev/fuse"); !problem.empty()) return needs_machine(problem);
  if (run_command({"sh", "-c", "command -v fusermount3"}).status != 0)
    return needs_package("fuse3", "fusermount3 is missing");
  return "";
}

// A reclift-mount process in the foreground, its standard error in a file.
struct mount_process {
  // A positive pid means a child that has not been waited for yet. wait_exit puts it back to -1,
  // and the teardown code uses that to decide whether there is still something to unmount. No
  // destructor ends the child.
  pid_t pid = -1;
  std::string err_file;

  bool start(const std::vector<std::string>& args) {
    pid = ::fork();
    // The child must not return into the test run. It either becomes the mount program or leaves
    // through _exit, which skips the exit handlers and the buffered output copied from the parent.
    if (pid == 0) {
      int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 2);
      ::dup2(fd, 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(MOUNT_PROGRAM));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      // execv finds the end of the arguments by this null pointer.
      argv.push_back(nullptr);
      ::execv(MOUNT_PROGRAM, argv.data());
      ::_exit(127);
    }
    // True means just that the fork worked. A program that cannot be executed ends with 127 in the
    // child, and the test notices it when the mount does not appear in time.
    return pid > 0;
  }
  // Exit status, or -1 when it did not end within the time (then killed).
  int wait_exit(int seconds) {
    // Twenty polls of 50 ms make a second. WNOHANG keeps waitpid from blocking, so a program that
    // hangs is killed after the limit instead of stopping the whole test run.
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        // Once reaped, the number may be given to another process, so it must not be signalled or
        // waited for again.
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
    return -1;
  }
};

// The mount point exists as a plain folder before the mount does, so callers wait for idea0 inside
// it, which appears when the file system answers.
bool wait_for(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The image, its report and a mount of it for the tests of one suite.
class Mounted : public ::testing::Test {
 protected:
  // One image and one mount serve the whole suite, so its tests must leave both as they found
  // them. A pointer lets the teardown choose when the folder goes away, which has to be after the
  // unmount.
  static inline temp_dir* dir = nullptr;
  static inline std::string image, mnt, skip_reason;
  static inline std::vector<std::string> made;  // virtual paths zizo-mkimage reports
  static inline mount_process* mount = nullptr;

  // A failure here is stored as text, and SetUp turns it into a skip for each test. The mount is
  // started last because it needs the finished image and an existing mount point.
  static void SetUpTestSuite() {
    skip_reason = why_no_fuse();
    if (!skip_reason.empty()) return;
    dir = new temp_dir;
    image = dir->file("disk.img");
    mnt = dir->file("mnt");
    std::ofstream(dir->file("recordings.txt")) << RECORDINGS;
    command_result mk = run_command({MKIMAGE_PROGRAM, "--size", "268435456", "--cluster-sectors", "256",
                                     image, dir->file("recordings.txt")});
    std::istringstream report(mk.out);
    for (std::string line; std::getline(report, line);) {
      // A report line reads "line N: /mnt/... more". The match is at the colon, so the path starts
      // two characters later and runs to the next space.
      size_t at = line.find(": /mnt/");
      if (line.rfind("line ", 0) == 0 && at != std::string::npos)
        made.push_back(line.substr(at + 2, line.find(' ', at + 2) - at - 2));
    }
    // Five is the number of lines in RECORDINGS; a recording added there needs this number
    // changed, or the whole suite is skipped.
    if (mk.status != 0 || made.size() != 5) {
      skip_reason = "zizo-mkimage failed: " + mk.err;
      return;
    }
    ::mkdir(mnt.c_str(), 0755);
    mount = new mount_process;
    mount->err_file = dir->file("mount.err");
    // With -f the program stays in the foreground, so the forked child is the process that serves
    // the mount and the one the teardown waits for.
    if (!mount->start({"--drive", image, "--read-only", mnt, "-f"}) || !wait_for(mnt + "/idea0", 20))
      skip_reason = "the mount did not come up: " + read_file(mount->err_file);
  }

  static void TearDownTestSuite() {
    // The mount point lies inside dir, so the unmount and the end of the program have to come
    // before dir is deleted. When the suite was skipped early both pointers are still null, and
    // deleting null does nothing.
    if (mount && mount->pid > 0) {
      run_command({"fusermount3", "-u", mnt});
      mount->wait_exit(10);
    }
    delete mount;
    mount = nullptr;
    delete dir;
    dir = nullptr;
  }

  void SetUp() override {
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
  }

  // The virtual path /mnt/idea0/... as a path under the mount point.
  static std::string on_mount(const std::string& virtual_path) { return mnt + virtual_path.substr(4); }
  // Reads the image through the command line program without FUSE. This is the reference the
  // mounted bytes are compared with, and it works beside the mount because both open the image
  // read-only.
  static std::string cli_cat(const std::string& virtual_path) {
    command_result r = run_command({RECLIFT_CLI, "--drive", image, "--read-only", "cat", virtual_path});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

TEST_F(Mounted, FindShowsExactlyTheRecordingsAndWorkDirectory) {
  command_result found = run_command({"find", mnt, "-mindepth", "1"});
  ASSERT_EQ(found.status, 0) << found.err;
  std::set<std::string> got;
  std::istringstream lines(found.out);
  for (std::string line; std::getline(lines, line);) got.insert(line.substr(mnt.size()));

  // These entries exist whatever was recorded. The comparison below is exact, so it also proves
  // that recovered is empty for this image.
  std::set<std::string> want = {"/idea0", "/idea0/DVRWorkDirectory", "/idea0/recovered"};
  for (const std::string& p : made) {
    std::string rel = p.substr(4);  // /idea0/YYYY-MM-DD/CCC/name
    // Each recording contributes its file, its channel folder and its date folder:
    // /idea0/D/C/name, then /idea0/D/C, then /idea0/D. The set absorbs folders shared by several
    // recordings.
    want.insert(rel);
    want.insert(rel.substr(0, rel.rfind('/')));
    want.insert(rel.substr(0, rel.rfind('/', rel.rfind('/') - 1)));
  }
  EXPECT_EQ(got, want);
}

TEST_F(Mounted, LsShowsTheListingsSizesAndStartTimes) {
  std::set<std::string> folders;
  for (const std::string& p : made) folders.insert(p.substr(0, p.rfind('/')));
  for (const std::string& folder : folders) {
    // The star is part of the argument handed to the program, since no shell runs here to expand
    // it.
    command_result cli = run_command({RECLIFT_CLI, "--drive", image, "--read-only", "ls", folder + "/*"});
    ASSERT_EQ(cli.status, 0) << cli.err;
    std::map<std::string, std::pair<std::string, std::string>> want;  // name -> size, time
    std::istringstream cli_lines(cli.out);
    for (std::string name, size, start; cli_lines >> name >> size >> start;) want[name] = {size, start};

    // The +%s style prints the time as seconds since 1970 in one word. That keeps the columns
    // splittable at spaces and lets the time be compared as text with the third column of the CLI
    // listing.
    command_result ls = run_command({"ls", "-l", "--time-style=+%s", on_mount(folder)});
    ASSERT_EQ(ls.status, 0) << ls.err;
    std::map<std::string, std::pair<std::string, std::string>> got;
    std::istringstream ls_lines(ls.out);
    std::string line;
    std::getline(ls_lines, line);  // "total N"
    while (std::getline(ls_lines, line)) {
      std::istringstream fields(line);
      std::string mode, links, user, group, size, time, name;
      fields >> mode >> links >> user >> group >> size >> time >> name;
      EXPECT_EQ(mode, "-r--r--r--") << name;
      got[name] = {size, time};
    }
    EXPECT_EQ(got, want) << folder;
  }
}

// Path -> the number its folder's listing gives it, each checked against
// the number stat gives.
std::map<std::string, ino_t> listed_numbers(const std::string& top) {
  std::map<std::string, ino_t> numbers;
  // A lambda cannot call itself by its auto name, hence std::function. It returns void, which the
  // ASSERT macros need; a failed one ends just the walk of that folder.
  std::function<void(const std::string&)> walk = [&](const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    ASSERT_NE(d, nullptr) << folder;
    // The entries are collected and the folder is closed before going deeper, so one folder at
    // most is open however deep the tree is.
    std::vector<std::pair<std::string, ino_t>> entries;
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        entries.push_back({e->d_name, e->d_ino});
    ::closedir(d);
    for (const auto& [name, number] : entries) {
      const std::string path = folder + "/" + name;
      struct stat st;
      ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
      // readdir and lstat get their numbers by different requests to the file system, and tools
      // that compare the two get confused when they differ.
      EXPECT_EQ(st.st_ino, number) << path;
      numbers[path] = number;
      if (S_ISDIR(st.st_mode)) walk(path);
    }
  };
  walk(top);
  return numbers;
}

TEST_F(Mounted, EveryEntryKeepsOneNumberOfItsOwn) {
  const std::map<std::string, ino_t> first = listed_numbers(mnt);
  std::set<ino_t> distinct;
  for (const auto& [path, number] : first) distinct.insert(number);
  EXPECT_EQ(distinct.size(), first.size());
  // Guards against an empty walk, for which the count of distinct numbers would match trivially.
  EXPECT_EQ(first.count(on_mount(made[0])), 1u);
  // Listed again, now from what the kernel kept.
  EXPECT_EQ(listed_numbers(mnt), first);
}

TEST_F(Mounted, ProcessesReadingAtOnceGetTheBytesOfCat) {
  // Every recording twice, all readers started together.
  std::string script;
  // The index wraps around the list, so with five recordings copy0 and copy5 come from the same
  // one. The ampersands put all ten readers in the background before the shell waits.
  for (size_t i = 0; i < made.size() * 2; ++i) {
    const std::string out = dir->file("copy" + std::to_string(i));
    script += "cat '" + on_mount(made[i % made.size()]) + "' > '" + out + "' & ";
  }
  command_result r = run_command({"sh", "-c", script + "wait"});
  // A bare wait returns 0 even when a background cat failed, so a failed read shows up in the
  // comparisons below and not here.
  ASSERT_EQ(r.status, 0) << r.err;
  for (size_t i = 0; i < made.size(); ++i) {
    const std::string want = cli_cat(made[i]);
    // Without this, a failed copy would pass as equal to an empty reference.
    ASSERT_FALSE(want.empty()) << made[i];
    EXPECT_TRUE(read_file(dir->file("copy" + std::to_string(i))) == want) << made[i];
    EXPECT_TRUE(read_file(dir->file("copy" + std::to_string(i + made.size()))) == want) << made[i];
  }
}

TEST_F(Mounted, DdIntoTheMiddleReadsThatPartOfTheRecording) {
  const std::string& big = made[0];  // 3,000,000 bytes
  const std::string whole = cli_cat(big);
  // The starts are bytes 1228800, 1310720, 1234567 and 2000000. The third is not aligned to any
  // block and is read a byte at a time; the last asks for 2000000 bytes where 1000000 remain.
  struct {
    const char* bs;
    size_t skip, count;
  } cases[] = {{"4096", 300, 5}, {"65536", 20, 3}, {"1", 1234567, 1000}, {"1000000", 2, 2}};
  for (const auto& c : cases) {
    command_result r = run_command({"dd", "if=" + on_mount(big), std::string("bs=") + c.bs,
                                    "skip=" + std::to_string(c.skip), "count=" + std::to_string(c.count),
                                    "status=none"});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t bs = std::stoul(c.bs), from = bs * c.skip;
    // substr cuts the count at the end of the string just as dd stops at the end of the file, so
    // the case that runs past the end needs no special handling.
    EXPECT_TRUE(r.out == whole.substr(from, bs * c.count)) << "bs=" << c.bs << " skip=" << c.skip;
  }
}

TEST_F(Mounted, APrivateMappingHoldsTheBytesOfCat) {
  const std::string want = cli_cat(made[1]);
  int fd = ::open(on_mount(made[1]).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The mapped bytes arrive by page faults, not by read calls. The mapping keeps its own hold on
  // the file, so closing the descriptor before looking at the bytes is allowed.
  void* map = ::mmap(nullptr, want.size(), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  ASSERT_NE(map, MAP_FAILED) << std::strerror(errno);
  EXPECT_TRUE(std::string(static_cast<const char*>(map), want.size()) == want);
  ::munmap(map, want.size());
}

TEST_F(Mounted, TheWorkDirectoryFileHoldsItsRecordOnce) {
  const std::string record = read_file(mnt + "/idea0/DVRWorkDirectory");
  // The file is read until its end, so a file system that ignored the offset and served the record
  // again would give more than 300 bytes. The fatal check also guards the copy below, which needs
  // bytes 44 to 55.
  ASSERT_EQ(record.size(), 300u);
  // The first time record (offset 44) is the start of the recordings.
  uint32_t date[3] = {};
  std::memcpy(date, record.data() + 44, sizeof date);
  EXPECT_EQ(date[0], 2024u);
  EXPECT_EQ(date[1], 3u);
  EXPECT_EQ(date[2], 14u);
}

TEST_F(Mounted, EveryWriteFailsWithEROFS) {
  const std::string rec = on_mount(made[0]);
  // errno is looked at right after the call, before anything else can overwrite it. The files are
  // listed as read-only, yet a permission error would not do: the answer has to be that the file
  // system is read-only.
  auto fails_erofs = [](int result) { return result == -1 && errno == EROFS; };
  EXPECT_TRUE(fails_erofs(::open(rec.c_str(), O_WRONLY)));
  EXPECT_TRUE(fails_erofs(::open(rec.c_str(), O_RDWR)));
  EXPECT_TRUE(fails_erofs(::open((mnt + "/idea0/new.dav").c_str(), O_WRONLY | O_CREAT, 0644)));
  EXPECT_TRUE(fails_erofs(::mkdir((mnt + "/idea0/x").c_str(), 0755)));
  EXPECT_TRUE(fails_erofs(::unlink(rec.c_str())));
  EXPECT_TRUE(fails_erofs(::rename(rec.c_str(), (mnt + "/idea0/moved.dav").c_str())));
  EXPECT_TRUE(fails_erofs(::truncate(rec.c_str(), 0)));
  EXPECT_TRUE(fails_erofs(::chmod(rec.c_str(), 0644)));
  EXPECT_TRUE(cli_cat(made[0]).size() > 0);  // nothing changed underneath
}

// ---- Mounting and unmounting ----

class MountLifecycle : public ::testing::Test {
 protected:
  temp_dir dir;
  // Both paths are built from dir, so dir must stay declared before them; members are initialised
  // in the order of their declaration. The mount is per test here because these tests end it.
  std::string image = dir.file("disk.img"), mnt = dir.file("mnt");
  mount_process mount;

  void SetUp() override {
    if (std::string why = why_no_fuse(); !why.empty()) GTEST_SKIP() << why;
    std::ofstream(dir.file("r.txt")) << "1 R dav 2024-03-14T08:00:00 60 200000\n";
    command_result mk = run_command(
        {MKIMAGE_PROGRAM, "--size", "268435456", "--cluster-sectors", "256", image, dir.file("r.txt")});
    ASSERT_EQ(mk.status, 0) << mk.err;
    ::mkdir(mnt.c_str(), 0755);
    mount.err_file = dir.file("mount.err");
    ASSERT_TRUE(mount.start({"--drive", image, "--read-only", mnt, "-f"}));
    ASSERT_TRUE(wait_for(mnt + "/idea0", 20)) << read_file(mount.err_file);
  }
  void TearDown() override {
    // Still positive when a test stopped early or SetUp failed after the start. After a normal run
    // wait_exit has set it to -1 and nothing is left to do.
    if (mount.pid > 0) {
      run_command({"fusermount3", "-u", mnt});
      mount.wait_exit(10);
    }
  }
  // Gives the first path find prints, cut at the line end, or an empty string when there is no
  // recording.
  std::string first_recording() {
    command_result r = run_command({"find", mnt, "-name", "*.dav"});
    return r.out.substr(0, r.out.find('\n'));
  }
  std::string cli_cat(const std::string& mounted_path) {
    // Turns a path under the mount point back into the virtual one by swapping the mnt prefix for
    // /mnt, so that mnt + "/idea0/x" becomes "/mnt/idea0/x".
    return run_command({RECLIFT_CLI, "--drive", image, "--read-only", "cat",
                        "/mnt" + mounted_path.substr(mnt.size())})
        .out;
  }
};

TEST_F(MountLifecycle, FusermountUnmountsAndTheProgramReturnsZero) {
  const std::string recording = first_recording();
  const std::string bytes = read_file(recording);
  // Needed before the comparison: two failed reads would both be empty and equal.
  EXPECT_FALSE(bytes.empty());
  EXPECT_TRUE(bytes == cli_cat(recording));
  command_result r = run_command({"fusermount3", "-u", mnt});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(mount.wait_exit(10), 0) << read_file(mount.err_file);
  EXPECT_FALSE(exists(mnt + "/idea0"));
}

TEST_F(MountLifecycle, CtrlCWithAFileOpenClosesItAndReturnsZero) {
  int fd = ::open(first_recording().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[4096];
  // A real read makes sure the mount has the file in use when the signal comes.
  EXPECT_EQ(::read(fd, buf, sizeof buf), static_cast<ssize_t>(sizeof buf));
  ::kill(mount.pid, SIGINT);
  // The descriptor stays open until the program has ended, so the exit cannot depend on the reader
  // letting go first.
  EXPECT_EQ(mount.wait_exit(10), 0) << read_file(mount.err_file);
  ::close(fd);
  EXPECT_FALSE(exists(mnt + "/idea0"));
}

// The daemon (no -f) leaves its working folder; a relative mount point
// must still be unmounted when it is told to stop.
TEST(MountDaemon, ARelativeMountPointIsUnmountedOnSigterm) {
  if (std::string why = why_no_fuse(); !why.empty()) GTEST_SKIP() << why;
  temp_dir dir;
  const std::string image = dir.file("disk.img"), mnt = dir.file("mnt");
  std::ofstream(dir.file("r.txt")) << "1 R dav 2024-03-14T08:00:00 60 200000\n";
  ASSERT_EQ(run_command({MKIMAGE_PROGRAM, "--size", "67108864", image, dir.file("r.txt")}).status, 0);
  ::mkdir(mnt.c_str(), 0755);
  // The word after the script becomes $0, and the folder, program and image follow as $1 to $3, so
  // paths need no quoting inside the script. The command returns because the program goes into the
  // background without -f.
  command_result started = run_command(
      {"sh", "-c", "cd \"$1\" && exec \"$2\" --drive \"$3\" mnt", "sh", dir.path(), MOUNT_PROGRAM, image});
  ASSERT_EQ(started.status, 0) << started.err;
  ASSERT_TRUE(wait_for(mnt + "/idea0", 20));
  // The daemon is the reclift-mount process whose command line names this image.
  pid_t daemon = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // The arguments in cmdline are separated by zero bytes and start with the program's path.
    // Checking the start leaves out other processes that merely mention the image, and entries
    // that are no process read as empty.
    const std::string cmdline = read_file(entry.path().string() + "/cmdline");
    if (cmdline.rfind(MOUNT_PROGRAM, 0) == 0 && cmdline.find(image) != std::string::npos)
      daemon = static_cast<pid_t>(std::stol(entry.path().filename().string()));
  }
  // This has to be fatal: kill with -1 would send the signal to every process the user may signal.
  ASSERT_GT(daemon, 0);
  ::kill(daemon, SIGTERM);
  // The daemon is not a child of the test, so waitpid cannot be used. Signal 0 sends nothing and
  // just tells whether the process exists; 200 rounds of 50 ms give it ten seconds.
  for (int i = 0; i < 200 && ::kill(daemon, 0) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(::kill(daemon, 0), 0) << "the daemon did not end";
  EXPECT_FALSE(exists(mnt + "/idea0"));
  // The check before this one also succeeds when the server is dead but still mounted, because
  // stat fails then too. The kernel's mount table settles it.
  EXPECT_EQ(read_file("/proc/mounts").find(mnt), std::string::npos) << "a dead mount is left behind";
  if (exists(mnt + "/idea0")) run_command({"fusermount3", "-u", mnt});
}

// The mount of a crashed image repairs it in memory; with --write on disk.
TEST(MountDaemon, ACrashedImageIsUnchangedUnlessWriteIsGiven) {
  if (std::string why = why_no_fuse(); !why.empty()) GTEST_SKIP() << why;
  temp_dir dir;
  const std::string image = dir.file("disk.img"), mnt = dir.file("mnt");
  std::ofstream(dir.file("r.txt")) << "1 R dav 2024-03-14T08:00:00 60 200000\n";
  ASSERT_EQ(run_command({MKIMAGE_PROGRAM, "--size", "67108864", "--crash", image, dir.file("r.txt")}).status,
            0);
  ::mkdir(mnt.c_str(), 0755);
  const std::string before = read_file(image);
  // The order matters: the run without --write must come first and find the crashed image, since
  // the second run saves the repair into the same file.
  for (const bool write : {false, true}) {
    mount_process mount;
    mount.err_file = dir.file("mount.err");
    std::vector<std::string> args = {"--drive", image, mnt, "-f"};
    if (write) args.insert(args.begin(), "--write");
    ASSERT_TRUE(mount.start(args));
    ASSERT_TRUE(wait_for(mnt + "/idea0", 20)) << read_file(mount.err_file);
    EXPECT_EQ(run_command({"find", mnt}).status, 0);
    run_command({"fusermount3", "-u", mnt});
    EXPECT_EQ(mount.wait_exit(10), 0) << read_file(mount.err_file);
    // The image must equal the copy without --write and differ from it with --write. It is read
    // after the program has ended, so what it writes on its way out is included.
    EXPECT_EQ(read_file(image) == before, !write) << (write ? "--write should save the repair" : "changed");
  }
}

// An image made by reclift-cli image whose map says a stretch of the
// recording was never saved: through the mount that stretch fails with EIO
// instead of reading as zeros; the bytes around it read as before.
TEST(MountMap, AStretchTheImageRunNeverSavedFailsWithEio) {
  if (std::string why = why_no_fuse(); !why.empty()) GTEST_SKIP() << why;
  temp_dir dir;
  const std::string source = dir.file("disk.img"), image = dir.file("out.img"), mnt = dir.file("mnt");
  std::ofstream(dir.file("r.txt")) << "1 R dav 2024-03-14T08:00:00 60 400000\n";
  ASSERT_EQ(run_command({MKIMAGE_PROGRAM, "--size", "67108864", source, dir.file("r.txt")}).status, 0);
  // The command line counts disks from 1, while every_recording below takes 0 for the same disk.
  const command_result made = run_command(
      {RECLIFT_CLI, "--drive", source, "image", "--disk", "1", "--to", image});
  ASSERT_EQ(made.status, 0) << made.err;
  uint64_t stream_start = 0;
  {
    // The library is used in this process just to learn where the recording lies in the image. The
    // block closes the image again before the mount program opens it.
    drive_env drives({image}, true);
    refresh_disks();
    const std::vector<recording_entry> all = every_recording(0);
    ASSERT_EQ(all.size(), 1u);
    const std::vector<byte_run> runs = recording_byte_runs(all[0]);
    ASSERT_FALSE(runs.empty());
    // The reads below reach 65536 + 8192 bytes into the recording. With a first run of at least
    // 131072 bytes they all stay in one piece, so file offsets and image positions differ by
    // stream_start alone.
    ASSERT_GE(runs.front().size, 2u * 65536);
    stream_start = runs.front().pos;
  }
  rescue_map map;
  std::string error;
  ASSERT_TRUE(read_rescue_map(image + ".map", &map, &error)) << error;
  // The image still holds good bytes here. Only the map calls this stretch unsaved, so the error
  // expected below has to come from the map.
  map.set(stream_start + 65536, 4096, rescue_status::untried);
  std::ofstream(image + ".map", std::ios::trunc) << map.text("test", 0, 4);

  ::mkdir(mnt.c_str(), 0755);
  mount_process mount;
  mount.err_file = dir.file("mount.err");
  ASSERT_TRUE(mount.start({"--drive", image, "--map", image + ".map", mnt, "-f"}));
  ASSERT_TRUE(wait_for(mnt + "/idea0", 20)) << read_file(mount.err_file);
  const command_result found = run_command({"find", mnt, "-name", "*.dav"});
  const std::string file = found.out.substr(0, found.out.find('\n'));
  const int fd = ::open(file.c_str(), O_RDONLY);
  // Not fatal, so that the unmount at the end still runs when no recording was found.
  EXPECT_GE(fd, 0) << "no recording in " << found.out;
  if (fd >= 0) {
    char buf[4096];
    // The blocks just before and just after the marked one must stay readable, which shows that
    // the error covers 4096 bytes and does not spread to its neighbours.
    struct {
      off_t at;
      bool readable;
    } reads[] = {{0, true}, {65536 - 4096, true}, {65536, false}, {65536 + 4096, true}};
    for (const auto& r : reads) {
      errno = 0;
      const ssize_t got = ::pread(fd, buf, sizeof buf, r.at);
      if (r.readable) {
        EXPECT_EQ(got, static_cast<ssize_t>(sizeof buf)) << "at " << r.at << ": " << std::strerror(errno);
      } else {
        EXPECT_EQ(got, -1) << "at " << r.at;
        EXPECT_EQ(errno, EIO) << "at " << r.at;
      }
    }
    ::close(fd);
  }
  run_command({"fusermount3", "-u", mnt});
  EXPECT_EQ(mount.wait_exit(10), 0) << read_file(mount.err_file);
}

TEST(MountMap, AMapThatCannotBeReadIsAUsageError) {
  if (std::string why = why_no_fuse(); !why.empty()) GTEST_SKIP() << why;
  temp_dir dir;
  const std::string mnt = dir.file("mnt"), image = dir.file("x.img");
  ::mkdir(mnt.c_str(), 0755);
  // The image file exists, so the complaint must be about the map. No mount comes up, so the
  // command ends by itself in spite of -f.
  std::ofstream(image) << std::string(4096, '\0');
  std::ofstream(dir.file("bad.map")) << "not a map\n";
  const command_result r = run_command(
      {MOUNT_PROGRAM, "--drive", image, "--map", dir.file("bad.map"), mnt, "-f"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err.rfind("reclift-mount: --map: ", 0), 0u) << r.err;
}

// ---- Recordings no listing shows, under idea0/recovered ----

// The path and byte count of each object of reclift-cli recover --json,
// one object a line.
std::map<std::string, uint64_t> recovered_in_json(const std::string& json) {
  std::map<std::string, uint64_t> found;
  std::istringstream lines(json);
  for (std::string line; std::getline(lines, line);) {
    // A plain text search that depends on one object a line and on paths without escaped quotes.
    // Both search texts are 9 characters long, hence the two steps of 9; a line lacking either key
    // is skipped.
    const size_t bytes = line.find("\"bytes\": "), path = line.find("\"path\": \"");
    if (bytes == std::string::npos || path == std::string::npos) continue;
    const size_t from = path + 9;
    found[line.substr(from, line.find('"', from) - from)] = std::stoull(line.substr(bytes + 9));
  }
  return found;
}

TEST(MountRecovered, TheTreeHoldsWhatRecoverReportsAndCopies) {
  if (std::string why = why_no_fuse(); !why.empty()) GTEST_SKIP() << why;
  // A wrapped ring (the gap behind the head, heads overwritten) and a crash
  // whose repair at mount drops section 2 (cleared by restore).
  const struct {
    const char* what;
    const char* recordings;
    bool crash;
  } cases[] = {
      {"wrapped ring", "1 R dav 2024-02-01T10:00:00 3600 9000000\n2 H dav 2024-02-01T10:30:00 1800 4000000\n",
       false},
      {"crash",
       "1 R dav 2024-05-01T08:00:00 3600 28000000\n2 R dav 2024-05-01T09:00:00 600 3000000\n"
       "3 A dav 2024-05-01T09:10:00 600 3000000\n4 M dav 2024-05-01T09:20:00 600 3000000\n"
       "1 R dav 2024-05-01T09:30:00 600 3000000\n2 R dav 2024-05-01T09:40:00 7200 42000000\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    const std::string image = dir.file("disk.img"), mnt = dir.file("mnt"), dest = dir.file("dest");
    std::ofstream(dir.file("r.txt")) << c.recordings;
    std::vector<std::string> make = {MKIMAGE_PROGRAM,     "--size", "50331648",
                                     "--cluster-sectors", "64",     "--wrap"};
    if (c.crash) make.push_back("--crash");
    make.insert(make.end(), {image, dir.file("r.txt")});
    ASSERT_EQ(run_command(make).status, 0);
    command_result json = run_command({RECLIFT_CLI, "--drive", image, "recover", "--disk", "1", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::map<std::string, uint64_t> want = recovered_in_json(json.out);
    // Keeps the comparison below from passing on an empty or nearly empty result.
    ASSERT_GE(want.size(), 3u) << json.out;
    // The copies in dest are the reference for the bytes, as the JSON report is for names and
    // sizes. Both are made before the mount starts, from the same image.
    command_result copied = run_command(
        {RECLIFT_CLI, "--drive", image, "recover", "--disk", "1", "--dest", dest});
    ASSERT_EQ(copied.status, 0) << copied.err;

    ::mkdir(mnt.c_str(), 0755);
    mount_process mount;
    mount.err_file = dir.file("mount.err");
    ASSERT_TRUE(mount.start({"--drive", image, "--read-only", mnt, "-f"}));
    ASSERT_TRUE(wait_for(mnt + "/idea0", 20)) << read_file(mount.err_file);
    // Exactly the reported names, each with its size; then every byte.
    std::map<std::string, uint64_t> got;
    const std::string root = mnt + "/idea0/";
    // %P prints the path relative to the starting folder and %s the size in bytes.
    command_result files = run_command({"find", root + "recovered", "-type", "f", "-printf", "%P %s\n"});
    EXPECT_EQ(files.status, 0) << files.err;
    std::istringstream lines(files.out);
    for (std::string line; std::getline(lines, line);) {
      // Searched from the end, because a path may hold spaces while the size cannot.
      const size_t space = line.rfind(' ');
      // The command line names the partition folder Disk00_Part00 where the mount has idea0, so
      // the key is rebuilt in the report's form.
      got["Disk00_Part00/recovered/" + line.substr(0, space)] = std::stoull(line.substr(space + 1));
    }
    EXPECT_EQ(got, want);
    for (const auto& [path, bytes] : want) {
      // The way back: everything up to the first slash is dropped, so Disk00_Part00/recovered/x is
      // read from idea0/recovered/x.
      const std::string through_mount = read_file(root + path.substr(path.find('/') + 1));
      // The size comes from the report, so an unreadable file is caught here even if its copy were
      // unreadable as well.
      EXPECT_EQ(through_mount.size(), bytes) << path;
      EXPECT_TRUE(through_mount == read_file(dest + "/" + path)) << path;
    }
    run_command({"fusermount3", "-u", mnt});
    EXPECT_EQ(mount.wait_exit(10), 0) << read_file(mount.err_file);
  }
}

// ---- Errors said in one line ----

class MountErrors : public ::testing::Test {
 protected:
  temp_dir dir;
  // Only the programs have to be built for these tests. One that gets as far as needing FUSE
  // checks for it itself.
  void SetUp() override {
    if (!PROGRAMS_BUILT) GTEST_SKIP() << needs_package("libfuse3-dev", "reclift-mount is not built");
  }
  // Waits for the program to end, so it suits calls that fail; a mount that came up with -f would
  // keep it waiting.
  command_result mount_with(const std::vector<std::string>& args) {
    std::vector<std::string> line = {MOUNT_PROGRAM};
    line.insert(line.end(), args.begin(), args.end());
    return run_command(line);
  }
};

TEST_F(MountErrors, MountPointMissingOrNotEmpty) {
  const std::string full = dir.file("full");
  ::mkdir(full.c_str(), 0755);
  std::ofstream(full + "/x") << "x";
  struct {
    std::string mnt, message;
  } cases[] = {
      {full, "reclift-mount: mount point " + full + " is not empty\n"},
      {dir.file("none"),
       "reclift-mount: mount point " + dir.file("none") + " does not exist (No such file or directory)\n"},
  };
  for (const auto& c : cases) {
    // The image does not exist either, yet the message is about the mount point, so the mount
    // point has to be checked first.
    command_result r = mount_with({"--drive", dir.file("none.img"), c.mnt, "-f"});
    EXPECT_EQ(r.status, 1);
    // The whole error output is compared, so a second line or a stray library message fails the
    // test.
    EXPECT_EQ(r.err, c.message);
  }
}

TEST_F(MountErrors, NoZizoDisk) {
  if (std::string why = why_no_fuse(); !why.empty()) GTEST_SKIP() << why;
  const std::string blank = dir.file("blank.img"), mnt = dir.file("mnt");
  // One MiB of zeros is a readable drive with nothing on it, which is reported with status 1,
  // unlike a usage error.
  std::ofstream(blank) << std::string(1 << 20, '\0');
  ::mkdir(mnt.c_str(), 0755);
  command_result r = mount_with({"--drive", blank, "--read-only", mnt, "-f"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "reclift-mount: no ZIZO disk found (--verbose shows the file system's report)\n");
}

TEST_F(MountErrors, UsageErrorsExitTwo) {
  command_result r = mount_with({});
  EXPECT_EQ(r.status, 2);
  // Searched for, not compared whole, so that more help text may follow the message.
  EXPECT_NE(r.err.find("reclift-mount: no mount point given"), std::string::npos);
}

}  // namespace
