// The texts the search and the download show; each is also its own
// translation key.
#pragma once

// These are pointers, so == on them compares addresses; compare the text itself when checking
// which message was given.
inline constexpr const char* MSG_NO_RECORD_DISK = "No record disk.";
inline constexpr const char* MSG_CHANNEL_ERROR = "Channel Error!";
// Capitals, spacing and punctuation belong to the key: changing even one character here means
// changing the translations' key too, or the lookup no longer finds it.
inline constexpr const char* MSG_START_AFTER_END = "Start time later than end Time,error!";
inline constexpr const char* MSG_NO_RECORD = "No record.";
// A key separate from "No record.", not an extension of it: the colon makes the two differ at
// their tenth character.
inline constexpr const char* MSG_PARTITION_NOT_MOUNTED =
    "No record: a partition of the disk could not be mounted.";
inline constexpr const char* MSG_SECTION_DAMAGED =
    "The disk is damaged: the search cannot reach some recordings.";
inline constexpr const char* MSG_NOT_WRITABLE_FOLDER = "Not a writable folder.";
inline constexpr const char* MSG_NO_SPACE = "Storage device is no space!";
inline constexpr const char* MSG_DOWNLOAD_COMPLETE = "Download Completely!";
inline constexpr const char* MSG_IO_ERROR = "IO Error!";
inline constexpr const char* MSG_EXIT_WHILE_DOWNLOADING = "Downloading now, Exit?";
inline constexpr const char* MSG_EXIT_AFTER_DOWNLOAD = "The download has ended. Exit?";
inline constexpr const char* MSG_CLOCK_OFFSET_ERROR = "Clock offset error!";
inline constexpr const char* MSG_RECORDER_ZONE_ERROR = "Time zone error!";
inline constexpr const char* MSG_MAP_ERROR = "The map cannot be used.";
inline constexpr const char* MSG_CAPTION = "Message";
