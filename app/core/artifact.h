// What a download leaves for one recording: the byte-exact copy and every
// file an exporter made of it, each with its hash and whether it is whole.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// partial: written, but with holes where the disk gave no bytes.
// suspect: whole, but the recording cannot be what its listing says.
enum class artifact_status { ok, partial, suspect, failed, cancelled };

// Bytes of an artifact that hold no data read from the disk.
struct byte_range {
  uint64_t offset = 0, length = 0;
};

// Bytes the holes cover, and the holes as "first-last" byte ranges
// separated by spaces ("1048576-1052671 2097152-2097663").
uint64_t unreadable_bytes(const std::vector<byte_range>& holes);
std::string holes_text(const std::vector<byte_range>& holes);

struct artifact {
  std::string exporter;  // the name of the exporter that made it
  std::string path;      // relative to the download folder; "" when nothing was written
  uint64_t bytes = 0;
  std::string sha256;  // hex of the bytes at path; "" when not hashed
  artifact_status status = artifact_status::failed;
  std::string reason;             // why it is not ok; "" when it is
  uint64_t unreadable_bytes = 0;  // of a partial artifact
  std::vector<byte_range> holes;  // where those bytes lie, in order
};

// "ok", "partial", "suspect", "failed", "cancelled".
const char* artifact_status_text(artifact_status status);
// The status of its text; false for any other text.
bool parse_artifact_status(const std::string& text, artifact_status* status);
// The artifact the named exporter made among artifacts, or nullptr.
const artifact* find_artifact(const std::vector<artifact>& artifacts, const std::string& exporter);
// The path of an artifact's relative path below destination: destination
// with one trailing "/" dropped, "/", relative; "" when relative is "".
std::string path_below(const std::string& destination, const std::string& relative);
