// What a download did with one checked entry: the copy as the worker made
// it, and the artifacts of that entry (the copy first, then what each
// exporter made of it).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/artifact.h"
#include "core/recording_entry.h"
#include "core/sha256.h"

// suspect: copied whole, but the recording cannot be what its listing says
// (the reason says why); the copy is kept and never counts as clean.
// partial: copied to its end, but sectors of it could not be read: those
// bytes are zeros (the holes), every other byte is in its place.
enum class copy_status { ok, failed, cancelled, suspect, partial };

struct copy_report {
  const held_entry* item = nullptr;
  std::string source_path;
  std::string dest_path;                        // the final name
  std::string written_path;                     // where the bytes are: dest_path, its ".part" name, or empty
  uint64_t bytes_copied = 0;                    // bytes written to the destination file
  copy_status status = copy_status::cancelled;  // entries never reached stay cancelled
  std::string reason;                           // why it failed; empty otherwise
  bool hashed = false;                          // sha256 holds the hash of the bytes written
  sha256_hash::digest_bytes sha256{};
  std::vector<byte_range> holes;  // zero-filled where the disk could not be read, ascending
  // Once the entry has ended: the copy's artifact, then one per exporter the
  // download was asked for that ran on it (a whole copy only).
  std::vector<artifact> artifacts;
};

// The artifact that exporter made of the entry, or nullptr.
inline const artifact* artifact_of(const copy_report& report, const std::string& exporter) {
  return find_artifact(report.artifacts, exporter);
}
