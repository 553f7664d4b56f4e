// Playable copies and previews of recordings through FFmpeg's libraries
// (libavformat, libavcodec, libswscale), when the build found them.
#pragma once
#include <string>

inline constexpr const char* MEDIA_NOT_BUILT =
    "this build has no FFmpeg (libavformat, libavcodec, libswscale were not found)";

// False when the build has no FFmpeg: every call below then fails with
// MEDIA_NOT_BUILT.
bool media_support_built();

// What an MP4 copy says of its time. Players read creation_time as UTC, so
// it holds only a true UTC instant; the recorder's own wall-clock start,
// which has no zone, goes in a tag of its own.
struct mp4_times {
  std::string creation_utc;   // "YYYY-MM-DDTHH:MM:SSZ"; "" when not known
  std::string recorder_time;  // "YYYY-MM-DD HH:MM:SS" (tag recorder_time); "" for none
  std::string real_time;      // the same after the clock offset (tag real_time); "" for none
};

// Remuxes source into an MP4 file at dest (no re-encoding) carrying times.
// Only a stream whose container libavformat recognises from its bytes and
// that holds video is copied; otherwise false with *why, and nothing is
// left at dest.
bool remux_to_mp4(const std::string& source, const std::string& dest, const mp4_times& times,
                  std::string* why);

// "FFmpeg N (libavformat a.b.c, libavcodec ...)" of the libraries the module
// loads; "" when the build has none or they cannot be loaded.
std::string media_library_versions();

// The first decodable video frame of source as a PNG of at most 160 pixels
// across; false with *why when there is none.
bool make_preview_png(const std::string& source, std::string* png, std::string* why);
// The same from the first bytes of a recording held in memory.
bool make_preview_png_of_bytes(const std::string& bytes, std::string* png, std::string* why);
