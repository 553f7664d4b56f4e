// The recordings file of zizo-mkimage and the bytes each recording carries.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "image_maker.h"
#include "volume/fstime.h"

namespace {

constexpr int MAX_CHANNEL = 64;  // directory items and index bytes keep 6 bits

bool parse_start(const std::string& text, uint32_t* packed) {
  unsigned y, mo, d, h, mi, s;
  char tail;
  // %c catches text after the seconds: with nothing there sscanf returns 6, with one more
  // character it returns 7 and the start is refused.
  if (std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
    return false;
  // Length 19 forces leading zeros, as the %2u fields would also take "2024-3-14T08:00:00", which
  // has 18 characters. The year limits leave 0 to 63 for pack_time.
  if (text.size() != 19 || y < 2000 || y > 2063 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 ||
      mi > 59 || s > 59) {
    return false;
  }
  *packed = pack_time(y - 2000, mo, d, h, mi, s);
  return true;
}

bool parse_number(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *out = std::stoull(text);
  // *out is set even when the number is above max, so a caller must look at the result first.
  return *out <= max;
}

bool fail(int line, const std::string& message, std::string* error) {
  *error = "line " + std::to_string(line) + ": " + message;
  return false;
}

uint64_t splitmix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

// *out changes only after the last line has passed; the first bad line ends the parsing.
bool parse_recordings(const std::string& text, std::vector<recording_plan>* out, std::string* error) {
  std::istringstream in(text);
  std::string raw;
  std::vector<recording_plan> list;
  for (int line = 1; std::getline(in, raw); ++line) {
    // Without '#', find gives npos and substr keeps the whole line. A '#' inside a payload path
    // cuts it as well.
    raw = raw.substr(0, raw.find('#'));
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // Skipped lines still count in line, so r.line is the number an editor shows, which
    // --clock-back refers to.
    if (w.empty()) continue;
    if (w.size() < 6 || w.size() > 7) {
      return fail(line, "expected CHANNEL TYPE MEDIA START DURATION BYTES [PAYLOAD]", error);
    }
    recording_plan r;
    r.line = line;
    uint64_t n = 0;
    if (!parse_number(w[0], 128, &n) || n < 1)
      return fail(line, "channel '" + w[0] + "' is not 1..128", error);
    if (n > MAX_CHANNEL) {
      return fail(line, "channel " + w[0] + ": the file system keeps 64 channels (1..64)", error);
    }
    r.channel = static_cast<int>(n);
    if (w[1].size() != 1 || std::strchr("RAMCH", w[1][0]) == nullptr) {
      return fail(line, "type '" + w[1] + "' is not one of R A M C H", error);
    }
    r.type = w[1][0];
    if (w[2] != "dav" && w[2] != "jpg") return fail(line, "media '" + w[2] + "' is not dav or jpg", error);
    r.picture = w[2] == "jpg";
    if (!parse_start(w[3], &r.start)) {
      return fail(line, "start '" + w[3] + "' is not YYYY-MM-DDTHH:MM:SS (2000..2063)", error);
    }
    if (!parse_number(w[4], 86400 * 366, &n))
      return fail(line, "duration '" + w[4] + "' is not a number of seconds", error);
    r.duration = static_cast<uint32_t>(n);
    if (!parse_number(w[5], 1ull << 40, &n) || n == 0)
      return fail(line, "bytes '" + w[5] + "' is not 1..2^40", error);
    r.bytes = n;
    if (w.size() == 7) {
      // Opened at its end, so tellg gives the size. An empty payload must be refused, as
      // recording_bytes repeats it by a remainder of its size.
      std::ifstream payload(w[6], std::ios::binary | std::ios::ate);
      if (!payload || payload.tellg() <= 0)
        return fail(line, "payload '" + w[6] + "' is missing or empty", error);
      r.payload = w[6];
    }
    list.push_back(r);
  }
  if (list.empty()) {
    *error = "no recordings listed";
    return false;
  }
  *out = std::move(list);
  return true;
}

bool recording_bytes(const recording_plan& plan, uint64_t offset, uint8_t* out, size_t n) {
  if (plan.payload.empty()) {
    for (size_t i = 0; i < n; ++i) {
      uint64_t pos = offset + i;
      // Each byte depends on its own position, so reading in pieces of another size gives the same
      // stream. Position 10 uses word 1 shifted by 16 bits. For streams up to 2^40 bytes pos / 8
      // stays below 2^37, clear of the line number in bits 40 and up.
      uint64_t word = splitmix64((static_cast<uint64_t>(plan.line) << 40) ^ (pos / 8));
      out[i] = static_cast<uint8_t>(word >> (8 * (pos % 8)));
    }
    return true;
  }
  std::ifstream in(plan.payload, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  if (!in || size <= 0) return false;
  for (size_t done = 0; done < n;) {
    const uint64_t at = (offset + done) % static_cast<uint64_t>(size);
    // A chunk ends at the payload's end at the latest. With a 100-byte payload, offset 250 and n
    // 80, the first read takes 50 bytes from 50 and the second 30 bytes from 0.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n - done, static_cast<uint64_t>(size) - at));
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(out + done), static_cast<std::streamsize>(chunk))) return false;
    done += chunk;
  }
  return true;
}
