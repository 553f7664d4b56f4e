/*
 * Takes paths apart into partition, day, channel and recording name, and builds recording names in
 * the same form. A path is split from its end, so whatever stands before the partition folder does
 * not matter. The part parsers move a pointer through the text with small readers, and the
 * partition, day and channel parsers must use up their whole part. Results are gathered in locals
 * and copied out on success.
 */
#include "adapt/path_name.h"

#include <cstring>

#include "volume/fstime.h"

namespace {

// Reads 1 to max_digits decimal digits at p; advances p.
bool read_number(const char*& p, const char* end, size_t max_digits, unsigned* out) {
  unsigned value = 0;
  size_t digits = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    // A digit too many fails the parse instead of ending the number, so "123" with a limit of 2 is
    // not taken as 12.
    if (++digits > max_digits) return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  *out = value;
  return digits > 0;
}

bool read_hex(const char*& p, const char* end, uint32_t* out) {
  uint32_t value = 0;
  size_t digits = 0;
  for (; p < end; ++p) {
    char c = *p;
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      break;
    // Eight hex digits fill the 32 bits; a ninth would push the first one out of value.
    if (++digits > 8) return false;
    value = (value << 4) | d;
  }
  *out = value;
  return digits > 0;
}

// Moves p only on a match; at the end of the text it fails without reading.
bool expect(const char*& p, const char* end, char c) {
  if (p >= end || *p != c) return false;
  ++p;
  return true;
}

// "HH.MM.SS" with hours below 24 and minutes and seconds below 60.
bool read_time_of_day(const char*& p, const char* end, unsigned* h, unsigned* m, unsigned* s) {
  return read_number(p, end, 2, h) && *h < 24 && expect(p, end, '.') && read_number(p, end, 2, m) &&
         *m < 60 && expect(p, end, '.') && read_number(p, end, 2, s) && *s < 60;
}

// Copies [p, end) into a bounded field; false when it does not fit.
bool copy_field(const char* p, const char* end, char* out, size_t max_chars) {
  size_t n = static_cast<size_t>(end - p);
  // A NUL inside the text would cut the copied string short, so it is refused. The field needs
  // room for max_chars + 1 bytes.
  if (n > max_chars || std::memchr(p, '\0', n)) return false;
  std::memcpy(out, p, n);
  out[n] = '\0';
  return true;
}

}  // namespace

// Counts components from the end, 1 being the last: in "/idea1/2024-05-01/001/x", 2 gives "001"
// and 4 gives "idea1". The result points into path and has no NUL of its own, so it lives only as
// long as path does.
bool component_from_end(const char* path, int count, path_part* out) {
  if (!path || count < 1) return false;
  size_t length = strnlen(path, MAX_PATH_CHARS + 1);
  if (length > MAX_PATH_CHARS) return false;
  const char* end = path + length;
  const char* p = end;
  for (int i = 0; i < count; ++i) {
    const char* component_end = p;
    while (p > path && p[-1] != '/') --p;
    if (p == path) return false;  // no '/' before this component
    if (i == count - 1) {
      *out = {p, static_cast<size_t>(component_end - p)};
      return true;
    }
    --p;  // step over the '/'
  }
  return false;
}

bool parse_partition_part(path_part part, partition_name* out) {
  const char* p = part.text;
  const char* end = p + part.length;
  // The minimum of 5 characters also makes sure that the disk letter can be read below. "idea1"
  // gives disk 0 and part 1.
  if (part.length < 5 || std::strncmp(p, "ide", 3) != 0) return false;
  p += 3;
  int disk = static_cast<unsigned char>(*p++) - 'a';
  unsigned number;
  if (disk < 0 || disk >= 32 || !read_number(p, end, 1, &number) || number > 3 || p != end) {
    return false;
  }
  *out = {disk, static_cast<int>(number)};
  return true;
}

bool parse_day_part(path_part part, day_name* out) {
  const char* p = part.text;
  const char* end = p + part.length;
  day_name d;
  if (!read_number(p, end, 4, &d.year) || !expect(p, end, '-') || !read_number(p, end, 2, &d.month) ||
      !expect(p, end, '-') || !read_number(p, end, 2, &d.day) || p != end) {
    return false;
  }
  // The bounds are those of the packed fields and the day bitmap, not of a calendar: month 0, day
  // 0 and 2024-02-31 pass.
  if (d.year < 2000 || d.year > 2063 || d.month > 12 || d.day > 31) {
    return false;
  }
  *out = d;
  return true;
}

// Folders count from 1 and channels from 0, so "001" gives channel 0; folder 0 stands for any
// channel.
bool parse_channel_part(path_part part, uint32_t* channel) {
  const char* p = part.text;
  const char* end = p + part.length;
  unsigned folder;
  if (!read_number(p, end, 3, &folder) || p != end || folder > MAX_CHANNEL_FOLDER) return false;
  *channel = folder == 0 ? ANY_CHANNEL_FOLDER : folder - 1;
  return true;
}

// Accepts "10.00.00-10.30.00[R][@1a2b][0].dav". The events tag may be missing, and so may the
// cluster and repeat tags after it, but those two come only together; has_cluster tells whether
// they were there.
bool parse_recording_part(path_part part, recording_name* out) {
  const char* p = part.text;
  const char* end = p + part.length;
  recording_name r{};
  if (!read_time_of_day(p, end, &r.start_hour, &r.start_minute, &r.start_second) || !expect(p, end, '-') ||
      !read_time_of_day(p, end, &r.end_hour, &r.end_minute, &r.end_second)) {
    return false;
  }
  if (p < end && *p == '[') {
    const char* close = static_cast<const char*>(std::memchr(p, ']', static_cast<size_t>(end - p)));
    if (!close || !copy_field(p + 1, close, r.events, MAX_EVENTS_CHARS)) return false;
    p = close + 1;
    if (p < end && *p == '[') {
      unsigned repeat;
      if (!expect(p, end, '[') || !expect(p, end, '@') || !read_hex(p, end, &r.cluster) ||
          !expect(p, end, ']') || !expect(p, end, '[') || !read_number(p, end, 3, &repeat) || repeat > 255 ||
          !expect(p, end, ']')) {
        return false;
      }
      r.has_cluster = true;
      r.repeat = static_cast<int>(repeat);
    }
  }
  if (!expect(p, end, '.') || p == end || !copy_field(p, end, r.ext, MAX_EXT_CHARS)) return false;
  *out = r;
  return true;
}

bool parse_partition_at(const char* path, int count, partition_name* out) {
  path_part part;
  return component_from_end(path, count, &part) && parse_partition_part(part, out);
}

// The last component is not looked at, so the same parser serves a search pattern and a full
// recording path.
bool parse_listing_path(const char* path, recording_path* out) {
  path_part channel, day;
  recording_path r{};
  if (!component_from_end(path, 2, &channel) || !parse_channel_part(channel, &r.channel) ||
      !component_from_end(path, 3, &day) || !parse_day_part(day, &r.day) ||
      !parse_partition_at(path, 4, &r.partition)) {
    return false;
  }
  *out = r;
  return true;
}

bool parse_recording_path(const char* path, recording_path* out) {
  path_part part;
  recording_name name;
  if (!component_from_end(path, 1, &part) || !parse_recording_part(part, &name) ||
      !parse_listing_path(path, out)) {
    return false;
  }
  // parse_listing_path overwrites the whole of *out, with an empty name, so the name is held in a
  // local and stored last.
  out->name = name;
  return true;
}

namespace {
// Appends the clock time of a packed time as "HH.MM.SS" (each field has at
// most six bits, so two digits).
char* put_clock(char* at, uint32_t t) {
  const unsigned fields[3] = {time_hour(t), time_minute(t), time_second(t)};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) *at++ = '.';
    *at++ = static_cast<char>('0' + fields[i] / 10);
    *at++ = static_cast<char>('0' + fields[i] % 10);
  }
  return at;
}

char* put_text(char* at, const char* text) {
  while (*text) *at++ = *text++;
  return at;
}
}  // namespace

// Written by hand rather than with snprintf: a listing makes one per
// recording, and the formatted call costs more than all else it does.
size_t format_recording_name(char* out, uint32_t start, uint32_t end, uint32_t record_type, uint32_t cluster,
                             uint8_t repeat, bool video) {
  char* at = put_clock(out, start);
  *at++ = '-';
  at = put_clock(at, end);
  *at++ = '[';
  at = put_text(at, record_type_letter(record_type));
  at = put_text(at, "][@");
  int digits = 1;
  while (digits < 8 && (cluster >> (4 * digits)) != 0) ++digits;
  for (int i = digits - 1; i >= 0; --i) *at++ = "0123456789abcdef"[(cluster >> (4 * i)) & 0xF];
  at = put_text(at, "][");
  // Writes the repeat without leading zeros: 205 gives 2, then 20 % 10 = 0, then 5, while 7 skips
  // both tests and gives one digit.
  if (repeat >= 100) *at++ = static_cast<char>('0' + repeat / 100);
  if (repeat >= 10) *at++ = static_cast<char>('0' + repeat / 10 % 10);
  *at++ = static_cast<char>('0' + repeat % 10);
  at = put_text(at, video ? "].dav" : "].jpg");
  *at = '\0';
  return static_cast<size_t>(at - out);
}

// Types 1 to 4 survive the way to a letter and back through record_type_from_letter; any other
// type becomes "R", which reads back as 0.
const char* record_type_letter(uint32_t record_type) {
  switch (record_type) {
    case 1: return "A";
    case 2: return "M";
    case 3: return "C";
    case 4: return "H";
    default: return "R";
  }
}

uint32_t record_type_from_letter(char letter) {
  switch (letter) {
    case 'A': return 1;
    case 'C': return 3;
    case 'H': return 4;
    case 'M': return 2;
    default: return 0;
  }
}
