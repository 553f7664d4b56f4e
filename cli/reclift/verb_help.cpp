/*
 * Prints the help text of one verb, built from two sources. The usage line comes from the verb's
 * own registration, while the example and the record type note come from a table here that is
 * matched by name. A verb missing from the table still gets its usage line.
 */
#include "verb_help.h"

#include <cstring>

namespace {
struct verb_notes {
  const char* name;
  const char* example;
  bool types;  // takes --type
};

// Each name must equal the registered verb name exactly, or the example is silently left out. Disk
// numbers in the examples follow each verb's own counting: search --disk 1 and format 0 0 both
// mean the first disk.
const verb_notes NOTES[] = {
    {"disks", "reclift-cli --drive disk.img disks --verbose", false},
    {"partitions", "reclift-cli --drive disk.img partitions 0", false},
    {"status", "reclift-cli --drive disk.img status", false},
    {"ls", "reclift-cli --drive disk.img ls /mnt/idea0/2024-03-14/001", false},
    {"cat", "reclift-cli --drive disk.img cat /mnt/idea0/2024-03-14/001/NAME.dav > copy.dav", false},
    {"workdir", "reclift-cli --drive disk.img workdir /mnt/idea0", false},
    {"search",
     "reclift-cli --drive disk.img search --disk 1 --channel 1 --type A --from \"2024-03-14 00:00:00\" --to "
     "\"2024-03-14 23:59:59\"",
     true},
    {"download",
     "reclift-cli --drive case.E01 download --disk 1 --from \"2024-03-14 00:00:00\" --to \"2024-03-14 "
     "23:59:59\" --dest out/ --report --case 2024-117 --hash-evidence",
     true},
    {"report", "reclift-cli --drive case.E01 report --dest out/ --examiner \"B. Examiner\"", false},
    {"verify", "reclift-cli verify --dest out/ --drive case.E01", false},
    {"recover", "reclift-cli --drive disk.img recover --disk 1 --dest out/", false},
    {"timeline", "reclift-cli --drive disk.img timeline --disk 1 --from \"2024-03-14 00:00:00\" --to ...",
     false},
    {"format", "reclift-cli --drive disk.img format 0 0 --yes", false},
    {"init", "reclift-cli --drive disk.img init 0 --yes", false},
};
}  // namespace

void print_verb_help(const verb& v, FILE* out) {
  std::fprintf(out, "usage: reclift-cli [--drive PATH]... [--write] [-v] [--log FILE] %s %s\n", v.name,
               v.usage);
  const verb_notes* notes = nullptr;
  // The search runs on after a match, so if a name stood here twice the later row would win.
  for (const verb_notes& n : NOTES)
    if (std::strcmp(n.name, v.name) == 0) notes = &n;
  if (notes && notes->types)
    std::fputs(
        "record types (--type): T every type (the default), R regular, A alarm, M motion detection,\n"
        "  C card number; H, a type of its own in recording names, is found with T only\n",
        out);
  // Decided by the usage text itself, not by the table, so a new verb that mentions --disk gets
  // the note without a change here. Verbs that take a bare DISK, such as format, count from 0 and
  // do not get it.
  if (std::strstr(v.usage, "--disk"))
    std::fputs(
        "--disk counts from 1, as the disk list of the desktop program shows them (Disk1, ...);\n"
        "  the folders below DIR keep their names, counted from 0 (Disk00_Part00)\n",
        out);
  if (notes) std::fprintf(out, "example:\n  %s\n", notes->example);
}
