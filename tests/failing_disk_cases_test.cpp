// The failing-disk cases end to end: reclift-cli on an emulated failing disk
// (failing-disk over FUSE), as an image file and through a read-only loop
// device. Bad sectors in a recording give a partial copy; a bad directory,
// index or header sector is named and fails the run, never "No record.".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "drive_env.h"
#include "emulated_disk.h"
#include "made_image.h"
#include "print_capture.h"
#include "qv.h"
#include "run_command.h"
#include "temp_dir.h"
#include "volume/mount.h"
#include "volume/partition_header_layout.h"

namespace {
enum class access { image_file, loop_device };

const char RECORDINGS[] =
    "1 R dav 2024-03-14T08:00:00 120 3000000\n"
    "1 R dav 2024-03-14T08:05:00 120 3000000\n"
    "1 R dav 2024-03-14T08:10:00 120 3000000\n";

struct geometry {
  uint64_t start, dir_off, index_off, data_off;
  uint32_t sec_pre_clus;
};

// The image and where its areas lie, as the file system mounts it.
struct case_image {
  made_image m;
  geometry g{};
  uint32_t second_first = 0;  // first cluster of the second recording
  case_image() {
    image_options o;
    o.size_bytes = 48ull << 20;
    o.cluster_sectors = 64;
    std::string error;
    if (!m.make(RECORDINGS, o, &error)) throw std::runtime_error(error);
    drive_env drives({m.path}, true);
    print_capture quiet;  // the start-up report
    int n = 0;
    const uint32_t zero = 0;
    qv_file_sys_init(&n, &zero);
    const pdp_t* p = get_pdp(0, 0);
    g = {p->start_sector, p->dir_off, p->index_off, p->data_off, p->sec_pre_clus};
    second_first = m.report.pieces[1].first_cluster;
  }
};

command_result cli(const std::string& drive, const std::vector<std::string>& verb) {
  std::vector<std::string> argv = {RECLIFT_CLI, "--drive", drive};
  argv.insert(argv.end(), verb.begin(), verb.end());
  return run_command(argv);
}

const std::vector<std::string> SEARCH = {
    "search", "--disk", "1", "--from", "2024-03-14 00:00:00", "--to", "2024-03-14 23:59:59"};

class FailingDiskCases : public ::testing::TestWithParam<access> {
 protected:
  // The emulated disk over the image with the bad sectors; "" to skip.
  std::string serve(const case_image& image, const emulated_faults& faults) {
    disk_ = std::make_unique<emulated_disk>(image.m.path, faults);
    if (!disk_->ready()) return "";
    return GetParam() == access::loop_device ? disk_->attach_loop() : disk_->drive();
  }
  std::unique_ptr<emulated_disk> disk_;
};

TEST_P(FailingDiskCases, BadSectorsInARecordingGiveAPartialCopy) {
  case_image image;
  // Eight sectors in the second recording's stream, well past its summary header.
  const uint64_t bad = image.g.start + image.g.data_off +
                       uint64_t{image.second_first + 20} * image.g.sec_pre_clus;
  const std::string drive = serve(image, {.bad = {{bad, 8}}});
  if (drive.empty()) GTEST_SKIP() << disk_->why_not();
  temp_dir dest;
  std::vector<std::string> verb = SEARCH;
  verb[0] = "download";
  verb.insert(verb.end(), {"--dest", dest.path()});
  const command_result r = cli(drive, verb);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("2 of 3 recordings copied whole, 1 partial, 0 not at all"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("IO Error!"), std::string::npos) << r.err;
  std::ifstream manifest(dest.file("reclift-manifest.csv"));
  const std::string text{std::istreambuf_iterator<char>(manifest), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("[partial].dav,"), std::string::npos) << text;
  EXPECT_NE(text.find(",partial,4096 bytes could not be read,listed,,4096,"), std::string::npos) << text;
}

TEST_P(FailingDiskCases, ABadSystemSectorIsNamedAndFailsTheSearch) {
  case_image image;
  struct case_t {
    const char* what;
    uint64_t sector;
    const char* named;
  };
  const case_t cases[] = {
      {"directory", image.g.start + image.g.dir_off + (image.second_first + 2) / 16,
       "directory items of clusters"},
      {"index", image.g.start + image.g.index_off, "index bytes of clusters 0-511"},
      {"header", image.g.start + partition_header::HEADER_SECTOR, "the partition header"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string drive = serve(image, {.bad = {{c.sector, 1}}});
    if (drive.empty()) GTEST_SKIP() << disk_->why_not();
    const command_result r = cli(drive, SEARCH);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(sector " + std::to_string(c.sector) + ")"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No record."), std::string::npos) << r.err;
    if (std::string(c.what) == "directory") {
      // The report of a download lists it among the partition's findings.
      temp_dir dest;
      std::vector<std::string> verb = SEARCH;
      verb[0] = "download";
      verb.insert(verb.end(), {"--dest", dest.path(), "--report"});
      const command_result d = cli(drive, verb);
      EXPECT_EQ(d.status, 1) << d.err;
      std::ifstream json(dest.file("reclift-report.json"));
      const std::string text{std::istreambuf_iterator<char>(json), std::istreambuf_iterator<char>()};
      EXPECT_NE(text.find("cannot be read (sector " + std::to_string(c.sector) + ")"), std::string::npos)
          << text;
    }
    disk_.reset();
  }
}

// A first item whose start time is no date (month 0): the search lists the
// others and says in one line that one is left out.
TEST(UndatedStart, TheSearchSaysARecordingIsLeftOut) {
  case_image image;
  const uint64_t at = (image.g.start + image.g.dir_off) * 512 + uint64_t{image.second_first} * 32 + 4;
  {
    std::fstream f(image.m.path, std::ios::in | std::ios::out | std::ios::binary);
    char t[4];
    f.seekg(static_cast<std::streamoff>(at));
    f.read(t, 4);
    t[2] = static_cast<char>(t[2] & 0x3F);
    t[3] = static_cast<char>(t[3] & 0xFC);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(t, 4);
  }
  const command_result r = cli(image.m.path, SEARCH);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  EXPECT_NE(
      r.err.find("reclift-cli: Disk1 partition 0: 1 recording(s) whose start time is no date, left out of "
                 "the search (recover --disk 1 lists them)\n"),
      std::string::npos)
      << r.err;
}

INSTANTIATE_TEST_SUITE_P(Drives, FailingDiskCases, ::testing::Values(access::image_file, access::loop_device),
                         [](const testing::TestParamInfo<access>& info) {
                           return info.param == access::image_file ? "ImageFile" : "LoopDevice";
                         });
}  // namespace
