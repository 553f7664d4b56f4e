// The drives of the drive list that could not be examined, told before a
// verb runs: named drives always, the machine's own with --verbose.
#pragma once

// Prints one line per skipped drive (and the permission hint) on standard
// error; true when a drive the user named could not be examined.
bool report_skipped_drives(bool verbose);
