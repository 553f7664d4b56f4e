/*
 * Keeps one language file path for the process and looks texts up in it.
 */
#include "base/translate.h"

#include "base/ini.h"

namespace {
std::string& language_file() {
  static std::string path;
  return path;
}
}  // namespace

void SetLanguageFile(const std::string& path) { language_file() = path; }

const std::string& LanguageFile() { return language_file(); }

std::string Translate(const std::string& key) {
  if (language_file().empty()) return key;
  // The key doubles as the default, so it too is cut to the limit.
  return utf8_prefix(ini_read_string(language_file(), "language", key, key), TRANSLATION_MAX_CHARS);
}
