/*
 * Lists and reads recordings through the qv_ calls and compares them with the bytes a plan
 * generates. list_partition collects the day names and closes that search before it lists each
 * day's folder; its paths can go to read_recording, whose result matches_piece checks.
 */
#include "image_readback.h"

#include "adapt/find_result_layout.h"
#include "qv.h"

#include <set>

std::vector<listed_file> list_partition(int disk, int part) {
  std::vector<listed_file> files;
  std::set<std::string> seen;
  const std::string root = "/mnt/ide" + std::string(1, static_cast<char>('a' + disk)) + std::to_string(part);
  uint8_t record[find_result_layout::RECORD_SIZE];
  std::vector<std::string> days;
  intptr_t h = qv_findfirst((root + "/*").c_str(), record);
  for (int r = h == -1 ? -1 : 0; r == 0; r = qv_findnext(h, record))
    days.push_back(find_result_decode(record).name);
  if (h != -1) qv_findclose(h);
  for (const std::string& day : days) {
    const std::string dir = root + "/" + day + "/000/";
    h = qv_findfirst((dir + "*").c_str(), record);
    for (int r = h == -1 ? -1 : 0; r == 0; r = qv_findnext(h, record)) {
      find_result f = find_result_decode(record);
      // The name is compared without its day folder, so a recording listed on two days keeps the
      // path of the first.
      if (seen.insert(f.name).second) files.push_back({dir + f.name, f.size});
    }
    if (h != -1) qv_findclose(h);
  }
  return files;
}

std::vector<uint8_t> read_recording(const std::string& path) {
  std::vector<uint8_t> bytes;
  file_rec* f = qv_fopen(path.c_str(), "rb");
  if (!f) return bytes;
  std::vector<uint8_t> block(1 << 20);
  for (size_t n; (n = qv_fread(block.data(), 1, block.size(), f)) > 0;)
    bytes.insert(bytes.end(), block.begin(), block.begin() + n);
  qv_fclose(f);
  return bytes;
}

bool matches_piece(const std::vector<uint8_t>& read, const recording_plan& plan, const written_piece& piece) {
  // A piece of 2048 bytes accepts 1537 to 3072 bytes. Adding 511 to the read size, not subtracting
  // it from the piece, avoids wrapping below zero for small pieces.
  if (read.size() + 511 < piece.bytes || read.size() > piece.bytes + 1024) return false;
  std::vector<uint8_t> bytes(piece.bytes);
  recording_bytes(plan, piece.offset, bytes.data(), bytes.size());
  for (size_t i = 0; i < read.size(); ++i) {
    if (read[i] != (i < bytes.size() ? bytes[i] : 0xFF)) return false;
  }
  return true;
}
