// Built when libewf was not found: no E01 output.
#include "core/ewf_image_writer.h"

ewf_image_writer::~ewf_image_writer() = default;

// Fails before any handle exists, so the destructor has nothing to release.
bool ewf_image_writer::open(const std::string&, uint64_t, const ewf_case_fields&, std::string* error) {
  *error = "E01 output needs libewf, which this build lacks";
  return false;
}

// Sets no error text; open has already given the reason.
bool ewf_image_writer::write(const uint8_t*, size_t, std::string*) { return false; }

bool ewf_image_writer::finish(const evidence_hashes&, const std::vector<byte_run>&, std::string*) {
  return false;
}
