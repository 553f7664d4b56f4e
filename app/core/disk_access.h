// Whether this run may write to its disks. Reading hosts open every drive
// read-only unless the user asks for --write; SEKTAL_READONLY=1 set by the
// user keeps everything read-only even then.
#pragma once

// Before the first disk refresh: read-only unless write is set.
void choose_disk_access(bool write);
// A host asked for --write and nothing forces read-only: repairs and other
// writes reach the disks in this run.
bool disk_writes_allowed();
