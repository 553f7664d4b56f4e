/*
 * Reduces a report to counts in one pass; a status other than ok, partial or suspect counts as
 * failed, and not_playable grows with each export not made.
 */
#include "core/report_summary.h"

report_summary summarize(const report& r) {
  report_summary s;
  for (const report_recording& rec : r.recordings) {
    ++s.recordings;
    if (rec.status == "ok")
      ++s.copied;
    else if (rec.status == "partial")
      ++s.partial;
    else if (rec.status == "suspect")
      ++s.suspect;
    else
      ++s.failed;
    for (const artifact& a : rec.exports)
      if (a.status != artifact_status::ok) ++s.not_playable;
    if (rec.listing == "recovered") ++s.recovered[rec.completeness.empty() ? "unknown" : rec.completeness];
  }
  return s;
}
