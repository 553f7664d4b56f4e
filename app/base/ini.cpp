/*
 * Looks up one key in INI text by scanning it line by line, without keeping a parsed copy.
 * ini_load_file turns a file into bytes, ini_find_value scans them, and ini_read_string joins the
 * two and supplies the default. CIni adds a remembered path and turns the text into a number or a
 * flag. Each lookup with a path goes back to the file, so an edit shows at the next call, at the
 * cost of a full read.
 */
#include "base/ini.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// INI files are a few KiB; anything larger is not one.
constexpr size_t MAX_INI_BYTES = 16u << 20;

// '\n' is left out because lines are already split at it; '\r' is in, so CRLF files lose their
// line ends in trim.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Bytes outside A-Z, including those of UTF-8 sequences, pass unchanged, whatever the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Picks the length by range and puts the high bits first: U+20AC takes three bytes, E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16LE bytes (after the byte-order mark) to UTF-8; an unpaired surrogate
// becomes U+FFFD and an odd last byte is dropped.
std::string utf16le_to_utf8(std::string_view bytes) {
  std::string out;
  // A starting size, not a limit: a two-byte unit from 0x800 up becomes three bytes, and the
  // string then grows.
  out.reserve(bytes.size());
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[2 * i])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[2 * i + 1])) << 8);
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra ++i then skips the low half, which would otherwise be taken for an unpaired one.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

// The decimal number at the start of s (after an optional sign), saturated
// to the 32-bit range; nothing when s does not start with a digit.
std::optional<uint64_t> leading_digits(std::string_view s) {
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    // Stopping here keeps n below 2^32 before the next step, so n * 10 + 9 cannot overflow 64
    // bits. "4294967296" gives 4294967295.
    if (n > UINT32_MAX) return UINT32_MAX;
  }
  return n;
}
}  // namespace

std::optional<std::string> ini_find_value(std::string_view text, std::string_view section,
                                          std::string_view key) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool in_section = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // On a last line without '\n', end is npos; substr accepts that as "the rest", but
    // remove_prefix must get the real size.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // Without a "]" the rest of the line is the name, so "[skin" opens section "skin".
      std::string_view name = line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1);
      // Set anew at every header, so a section that appears twice is searched in both places, and
      // keys before the first header are skipped.
      in_section = equal_ignoring_case(trim(name), section);
      continue;
    }
    if (!in_section) continue;
    // Splits at the first "=", so a value may itself contain "=".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (!equal_ignoring_case(trim(line.substr(0, eq)), key)) continue;
    std::string_view value = trim(line.substr(eq + 1));
    // The size check keeps a lone quote from being taken for a pair. Blanks inside the quotes
    // survive, as trimming came first.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> ini_load_file(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    bytes.append(chunk, n);
    // Checked after each chunk, so an endless or huge file stops at most 4096 bytes past the
    // limit.
    if (bytes.size() > MAX_INI_BYTES) return std::nullopt;
  }
  // fread returns 0 both at the end and on an error; after an error the partial content is dropped
  // rather than searched.
  if (std::ferror(file.get())) return std::nullopt;
  // A UTF-8 mark stays in the returned bytes; ini_find_value skips it.
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    return utf16le_to_utf8(std::string_view(bytes).substr(2));
  return bytes;
}

std::string ini_read_string(const std::string& path, std::string_view section, std::string_view key,
                            std::string_view def) {
  if (const auto text = ini_load_file(path)) {
    // A key that is present but empty yields "", not def.
    if (auto value = ini_find_value(*text, section, key)) return std::move(*value);
  }
  return std::string(def);
}

std::string utf8_prefix(std::string_view text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80;
    // Counts the bytes that start a character and cuts just before the one past the limit, so no
    // sequence is split. "aéb" with max_chars 2 stops at byte 3 and gives "aé".
    if (!continuation && chars++ == max_chars) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string CIni::GetString(const char* section, const char* key, const char* def) const {
  // A std::string cannot be built from a null pointer.
  const char* fallback = def ? def : "";
  if (!section || !key || !m_path) return fallback;
  return ini_read_string(*m_path, section, key, fallback);
}

uint32_t CIni::GetInt(const char* key) const {
  // Missing and empty values both arrive as "" because no default is passed. No sign is skipped
  // here, so "-3" gives 0, while "12px" gives 12.
  const std::string value = utf8_prefix(GetString("MainButtons", key, nullptr), 64);
  if (value.empty()) return 6;
  return static_cast<uint32_t>(leading_digits(value).value_or(0));
}

bool CIni::GetBool(const char* section, const char* key) const {
  const std::string value = utf8_prefix(GetString(section, key, nullptr), 64);
  if (value.empty()) return false;
  if (equal_ignoring_case(value, "true") || equal_ignoring_case(value, "yes")) return true;
  std::string_view digits = value;
  // value is not empty here, so front() is valid. "-1" counts as true; a lone "+" leaves no digits
  // and gives false.
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  const auto n = leading_digits(digits);
  return n && *n != 0;
}
