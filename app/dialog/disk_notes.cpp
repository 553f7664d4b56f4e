/*
 * Turns the results of a drive search into translated, line-by-line text. disk_tool_tip describes
 * one disk and reuses partition_problem_lines for its faults; no_disk_cause explains an empty or
 * outdated choice, wording each skipped drive through skipped_cause. The functions keep no state
 * and work from the report passed in, except that skipped_cause also asks the file system whether
 * a path exists.
 */
#include "dialog/disk_notes.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include "dialog/translate_qt.h"

namespace {
// A long drive list is cut here; the last line says how many were left out.
constexpr int MOST_CAUSE_LINES = 12;

QString path_text(const std::string& path) { return QFile::decodeName(path.c_str()); }

QString skipped_cause(const drive_skipped& s) {
  const QString path = s.path.empty() ? QStringLiteral("\"\"") : path_text(s.path);
  const QString reason = " (" + QString::fromLocal8Bit(s.reason.c_str()) + ")";
  // The recorded refusal is tested before existence, so such a drive is reported as a permission
  // problem even if its path cannot be found now.
  if (s.no_permission) return Translate("No permission to read:") + " " + path + reason;
  if (s.path.empty() || !QFileInfo::exists(path)) return Translate("Missing drive:") + " " + path + reason;
  return Translate("Cannot be read:") + " " + path + reason;
}
}  // namespace

QStringList partition_problem_lines(int disk, const std::vector<partition_problem>& problems) {
  QStringList lines;
  for (const partition_problem& p : problems)
    lines << QString::fromStdString(partition_problem_text(disk, p, Translate));
  return lines;
}

QString disk_tool_tip(const drive_report& report, int disk, uint64_t sectors,
                      const std::vector<partition_problem>& problems) {
  // A negative disk becomes a huge size_t and fails the range test below, so it reads as "(gone)"
  // instead of indexing the list.
  const size_t n = static_cast<size_t>(disk);
  const QString backing = n < report.disks.size()
                              ? QString::fromLocal8Bit(report.disks[n].description.c_str())
                              : Translate("(gone)");
  const uint64_t bytes = sectors * DRIVE_SECTOR_BYTES;
  QStringList lines;
  lines << Translate("Disk") + " " + QString::number(disk + 1) + ": " + backing;
  lines << QString::number(bytes) + " " + Translate("bytes") + " (" +
               QLocale::c().formattedDataSize(static_cast<qint64>(bytes)) + "), " + QString::number(sectors) +
               " " + Translate("sectors");
  // The folder number is the 0-based index while the heading shows disk + 1: index 0 gives "Disk
  // 1" and Disk00_PartPP.
  lines << Translate("Copied into the folders %1").arg(QString::asprintf("Disk%02d_PartPP", disk));
  lines << partition_problem_lines(disk, problems);
  return lines.join('\n');
}

QString no_disk_cause(const drive_report& report, int disk_count, int chosen) {
  // chosen is 0-based, so with 2 disks left a chosen value of 2 is already gone.
  if (disk_count > 0 && chosen >= disk_count)
    return Translate("The chosen disk is no longer there. Disks found now:") + " " +
           QString::number(disk_count);
  QStringList lines;
  bool refused = false;
  for (const drive_skipped& s : report.skipped) {
    lines << skipped_cause(s);
    refused = refused || s.no_permission;
  }
  for (const std::string& path : report.foreign)
    lines << Translate("Not a ZIZO disk:") + " " + path_text(path);
  if (lines.isEmpty()) return Translate("No drive was found.");
  // With 15 causes the first 12 stay and the added line reports 3 more.
  if (lines.size() > MOST_CAUSE_LINES) {
    const qsizetype left_out = lines.size() - MOST_CAUSE_LINES;
    lines = lines.mid(0, MOST_CAUSE_LINES);
    lines << Translate("More drives:") + " " + QString::number(left_out);
  }
  // Added after the cut, so a long list cannot push the advice out, even when the refused drive
  // itself was left out.
  if (refused)
    lines << Translate(
        "Run the program with access to the device (as root, or in the group that owns it, "
        "usually \"disk\").");
  return lines.join('\n');
}
