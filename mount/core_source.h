// The mounted tree's source over the path adapter (qv_findfirst, qv_fopen,
// ...) of the disks the last refresh mounted, every call under core_mutex().
#pragma once
#include <map>
#include <utility>

#include "core/recovered.h"
#include "tree_source.h"

class core_source : public tree_source {
 public:
  // zerofill: unreadable sectors of a recording read as zeros, not EIO.
  explicit core_source(bool zerofill = false) : zerofill_(zerofill) {}
  std::vector<partition_id> partitions() override;
  std::vector<std::string> days(partition_id p) override;
  std::vector<listed_recording> recordings(partition_id p, const std::string& day, int channel) override;
  int max_channel() const override;
  bool work_dir(partition_id p, uint8_t record[WORK_DIR_BYTES]) override;
  std::unique_ptr<source_stream> open(partition_id p, const std::string& relative_path) override;
  std::vector<recovered_listing> recovered(partition_id p) override;
  std::unique_ptr<source_stream> open_recovered(partition_id p, const recovered_listing& r) override;

 private:
  // The scan's findings by disk and partition, kept for their cluster runs.
  std::map<std::pair<int, int>, std::vector<recovered_recording>> recovered_;
  bool zerofill_;
};
