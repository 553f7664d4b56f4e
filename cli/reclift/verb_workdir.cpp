// reclift-cli workdir /mnt/ideXN: the decoded work-directory record.
#include <cstdio>
#include <string>

#include "adapt/work_dir_layout.h"
#include "core/disk_refresh.h"
#include "failure_text.h"
#include "qv.h"
#include "verbs.h"

namespace wd = work_dir_layout;

namespace {

// Entry i names r.times[i], so the order here must follow the order of the decoded time records.
const char* const TIME_NAMES[wd::TIME_RECORDS] = {
    "start", "end", "section1 start", "section1 end", "section2 start", "section2 end", "spare1", "spare2"};

int run_workdir(const verb_args& args) {
  if (args.size() != 1) return usage_error("workdir takes one partition path (/mnt/ideXN)");
  // The result is not looked at: a partition that is not available shows up below as a file that
  // cannot be opened.
  refresh_disks();
  std::string path = args[0];
  // Both "/mnt/ide1" and "/mnt/ide1/" lead to "/mnt/ide1/DVRWorkDirectory".
  if (path.empty() || path.back() != '/') path += '/';
  path += "DVRWorkDirectory";
  file_rec* f = qv_fopen(path.c_str(), "rb");
  uint8_t record[wd::RECORD_SIZE];
  // The record is read as one item of full size, so a shorter file gives 0 items and counts as a
  // failure; record is decoded only when it was filled completely.
  const bool ok = f && qv_fread(record, sizeof record, 1, f) == 1;
  // Taken before qv_fclose, so that closing the file cannot disturb the error being described.
  const std::string why = ok ? "" : failure_suffix();
  if (f) qv_fclose(f);
  if (!ok) {
    std::fprintf(stderr, "reclift-cli: cannot read %s%s\n", path.c_str(), why.c_str());
    return EXIT_FAILED;
  }
  work_dir_record r = work_dir_decode(record);
  std::printf("type: %u\nerror flag: %u\n", r.type, r.error_flag);
  for (int i = 0; i < wd::TIME_RECORDS; ++i) {
    const work_dir_time& t = r.times[i];
    std::printf("%s: %04u-%02u-%02u %02u:%02u:%02u\n", TIME_NAMES[i], t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  }
  return EXIT_OK;
}

const verb_registration workdir_verb("workdir", "/mnt/ideXN: print the partition's work-directory record",
                                     run_workdir);
}  // namespace
