// The drives of this run and how they are opened, as the host chose them;
// passed to the disk library at every refresh. Reading hosts open every
// drive read-only unless the user asks for --write; SEKTAL_READONLY=1 set by
// the user keeps everything read-only even then.
#pragma once
#include <string>
#include <vector>

// Before the first disk refresh: read-only unless write is set.
void choose_disk_access(bool write);
// A host asked for --write and nothing forces read-only: repairs and other
// writes reach the disks in this run.
bool disk_writes_allowed();

// The drives, as --drive names them; without a choice, the colon-separated
// paths of SEKTAL_DRIVES when it is set, else the machine's block devices.
void choose_drives(std::vector<std::string> paths);
// How many times a failing sector is read again (--retries).
void choose_retries(int retries);
// Whether the drives open read-only, leaving disk_writes_allowed as it is;
// false opens them read-write even where SEKTAL_READONLY asks otherwise (the
// image maker writes the image it makes).
void choose_read_only(bool read_only);
// Back to no choice: SEKTAL_DRIVES or the machine's drives, read-only only
// when SEKTAL_READONLY says so, the library's retries.
void forget_disk_choices();

// The drives named for this run (--drive, else SEKTAL_DRIVES); false when
// none were: the machine's block devices.
bool named_drives(std::vector<std::string>* paths);

// ide_close, then ide_init_options with what was chosen; the disk count.
int open_drives();

// The paths of SEKTAL_DRIVES (an empty value is one empty path, which no
// drive matches); false when it is not set.
bool drives_from_environment(std::vector<std::string>* paths);
// SEKTAL_READONLY is set to anything but "" or "0".
bool read_only_forced();
