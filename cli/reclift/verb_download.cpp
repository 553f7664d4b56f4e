// reclift-cli download: copies every recording a search finds into
// DIR/DiskDD_PartPP/YYYY-MM-DD/CCC/NAME with the dialog's worker, and
// records each copy with its SHA-256 in DIR/reclift-manifest.csv.
#include <filesystem>

#include "search_filter.h"
#include "worker_run.h"

namespace {
int run_download(const verb_args& args) {
  search_filter filter;
  if (const int status = parse_search_filter(args, false, true, &filter)) return status;
  std::error_code ec;
  const std::string dest = std::filesystem::absolute(filter.dest, ec).lexically_normal().string();
  if (ec) return usage_error("--dest: " + ec.message());

  std::vector<HeldEntry> entries;
  if (const int status = run_search_filter(filter, &entries)) return status;
  std::vector<const HeldEntry*> items;
  for (HeldEntry& e : entries) {
    e.checked = 1;
    items.push_back(&e);
  }
  return copy_entries(items, dest);
}

const verb_registration registration(
    "download",
    "--disk N [--channel all|1..128] [--type T|R|C|A|M] --from TIME --to TIME --dest DIR: "
    "copy matching recordings into DIR with a manifest",
    run_download);
}  // namespace
