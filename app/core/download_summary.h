// The closing words of a download, the same for every host: what was copied
// and where, and each recording that was not, with why and what is left.
#pragma once
#include <string>
#include <vector>

#include "core/download_worker.h"
#include "core/text_template.h"

// What became of the checked recordings. copied_suspect: whole, but the
// recording cannot be what its listing says; partial: failed after some of
// its bytes were written (kept as NAME.part); failed: nothing written.
struct download_counts {
  size_t copied = 0, copied_suspect = 0, partial = 0, failed = 0, cancelled = 0;
  uint64_t bytes = 0;  // of the copies kept under their final names
};
download_counts count_outcomes(const std::vector<copy_report>& reports);

// One line each: the count and bytes copied into the destination, what
// became of every recording, the folders each disk went into (DiskDD is
// the disk number less 1), how complete the recovered recordings were, the
// manifest, then every recording not copied whole and every artifact an
// exporter did not make. Texts through translate.
std::vector<std::string> download_summary_lines(const download_worker& worker, const std::string& destination,
                                                translate_fn translate = untranslated);
