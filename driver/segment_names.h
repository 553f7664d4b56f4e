// Names of the pieces of multi-file images: EWF segments (.E01 ... .E99,
// .EAA ... .EZZ, .FAA ...) and numbered raw pieces (.001, .002, ...).
#pragma once
#include <cstdint>
#include <string>

// The segment that follows name in an EWF set; "" after the last possible one
// or when the name does not end in a segment extension.
std::string next_ewf_segment_name(const std::string& name);

// A numbered raw piece: stem (everything up to and including the dot) and
// the number with its width of digits.
struct split_raw_name {
  std::string stem;
  uint64_t number = 0;
  size_t width = 0;
};

// True when path names the first piece of a split raw image: its name ends in
// a dot and at least three digits that count 000 or 001.
bool parse_first_split_piece(const std::string& path, split_raw_name* out);

// The name of piece number (stem + number zero-padded to width digits).
std::string split_piece_name(const split_raw_name& first, uint64_t number);
