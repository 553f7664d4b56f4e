// INI files read the way the Windows profile-string calls read them:
// section and key names without regard to ASCII case, value = the text after
// the first "=" without surrounding blanks, one pair of matching double
// quotes removed, ";" lines are comments, the first matching key wins.
// Files are UTF-8 (a byte-order mark is skipped) or UTF-16LE with its mark;
// every string here is UTF-8.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The value of key in section of the INI text, or nothing when the section
// or the key is missing. text is the raw file content.
std::optional<std::string> ini_find_value(std::string_view text, std::string_view section,
                                          std::string_view key);

// The file's content as UTF-8, or nothing when it cannot be read.
std::optional<std::string> ini_load_file(const std::string& path);

// The value of key in section of the file at path, or def when the file,
// the section or the key is missing.
std::string ini_read_string(const std::string& path, std::string_view section, std::string_view key,
                            std::string_view def);

// At most max_chars characters (code points) of a UTF-8 text.
std::string utf8_prefix(std::string_view text, size_t max_chars);

// Reader of one INI file (the skin settings use it for skin.ini). Arguments
// given as nullptr are absent.
class CIni {
 public:
  CIni() = default;
  explicit CIni(std::string path) : m_path(std::move(path)) {}
  virtual ~CIni() = default;

  // No path: every read yields its default.
  void SetPath(std::optional<std::string> path) { m_path = std::move(path); }
  const std::optional<std::string>& Path() const { return m_path; }

  // The whole value, however long; def (or "" when def is absent) when the
  // file, section or key is missing; the default alone when section or key
  // is absent.
  std::string GetString(const char* section, const char* key, const char* def) const;
  // The same value as GetString.
  std::string GetStringValue(const char* section, const char* key, const char* def) const {
    return GetString(section, key, def);
  }
  // Key in section "MainButtons": 6 when empty or missing, else the unsigned
  // decimal number at its start (0 without a leading digit).
  uint32_t GetInt(const char* key) const;
  // True for "true"/"yes" in any case, or a leading nonzero decimal number.
  bool GetBool(const char* section, const char* key) const;

 private:
  std::optional<std::string> m_path;
};
