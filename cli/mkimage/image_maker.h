// zizo-mkimage's work: a ZIZO disk image made entirely through the core's
// own operations (partition table, format, the writer's streams).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One line of the recordings file: what to write.
struct recording_plan {
  int line = 0;           // line in the recordings file
  int channel = 1;        // 1-based
  char type = 'R';        // R A M C H
  bool picture = false;   // media "jpg"
  uint32_t start = 0;     // packed time
  uint32_t duration = 0;  // seconds
  uint64_t bytes = 0;     // stream length
  std::string payload;    // file whose bytes are repeated; empty: pseudo-random
};

struct image_options {
  uint64_t size_bytes = 1ull << 30;
  int partitions = 1;
  uint32_t cluster_sectors = 0;  // 0: the largest power of two up to 4096 that fits
  bool wrap = false;             // repeat the list until the partition ring wrapped
  bool crash = false;            // stop before closing the recordings and saving the headers
  int32_t clock_back = 0;        // seconds
  int clock_back_line = 0;       // before the recording at this line (0: none)
  bool sparse = false;           // payload not written: data sectors read as zeros
};

// One stretch of a recording as one file on the disk; a recording is cut
// where recording moved on (full partition, clock set back).
struct written_piece {
  int line = 0;
  int part = 0;
  std::string path;     // virtual path of the file
  uint64_t offset = 0;  // first stream byte of the recording in this piece
  uint64_t bytes = 0;   // stream bytes in this piece
  uint32_t first_cluster = 0;
  bool left_open = false;  // --crash: never closed
};

struct image_report {
  struct partition {
    uint64_t start = 0, sectors = 0;
    uint32_t total_clus = 0, rev_clus = 0, current_cluster = 0;
    uint8_t cycle = 0;
    uint32_t collisions = 0;
  };
  uint32_t cluster_sectors = 0;  // as chosen
  std::vector<partition> partitions;
  std::vector<written_piece> pieces;
};

// Parses the recordings file; false with "line N: ..." in error.
bool parse_recordings(const std::string& text, std::vector<recording_plan>* out, std::string* error);

// The stream bytes of a recording, from offset (the payload repeated, or
// pseudo-random bytes that depend on the line and the offset only).
bool recording_bytes(const recording_plan& plan, uint64_t offset, uint8_t* out, size_t n);

// The cluster size make_image uses: options.cluster_sectors, or the largest
// power of two up to 4096 that fits; 0 when nothing fits (error says what would).
uint32_t choose_cluster_sectors(const image_options& options, std::string* error);

// Creates the image file and writes the recordings; false with a message.
bool make_image(const std::string& image_path, const image_options& options,
                const std::vector<recording_plan>& recordings, image_report* report, std::string* error);

// What make_image wrote, as zizo-mkimage prints it.
std::string format_report(const std::string& image_path, const image_options& options,
                          const image_report& report);
