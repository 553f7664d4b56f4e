// Writes an E01 image through libewf, fed in stream order: no compression,
// the case fields in its header, the MD5 and SHA-1 of the whole image and
// the unreadable ranges as its acquiry-error ranges (the ranges libewf
// stores in the image; its checksum errors are found again when reading).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/evidence_hash.h"
#include "core/rescue_map.h"

struct ewf_case_fields {
  std::string case_number, evidence_number, examiner, notes;
};

class ewf_image_writer {
 public:
  ewf_image_writer() = default;
  ~ewf_image_writer();  // closes an unfinished image as it is
  ewf_image_writer(const ewf_image_writer&) = delete;
  ewf_image_writer& operator=(const ewf_image_writer&) = delete;

  // Starts stem.E01 afresh (stem.E02 ... follow it when the image is large).
  bool open(const std::string& stem, uint64_t media_bytes, const ewf_case_fields& fields, std::string* error);
  // The next bytes of the image.
  bool write(const uint8_t* data, size_t length, std::string* error);
  // Stores the hashes and the unreadable byte ranges (whole sectors), closes.
  bool finish(const evidence_hashes& hashes, const std::vector<byte_run>& unreadable, std::string* error);

 private:
  void* handle_ = nullptr;  // libewf_handle_t
  std::string path_;
};
