// INI input: a language file or skin.ini with the section and key asked for.
#include <filesystem>
#include <fstream>
#include <string>

#include "base/ini.h"
#include "base/translate.h"
#include "fuzz_entry.h"
#include "temp_dir.h"
#include "ui/skin_settings.h"
#include "ui/skin_values.h"

namespace {
// program/ holds language.ini and skin/skin.ini, both this input's text.
struct ini_files {
  // Members are initialized in this order and each path builds on the one before, so dir must stay
  // first and program second.
  temp_dir dir;
  std::string program = dir.file("program/");
  std::string language = program + "language.ini";
  std::string skin_ini = program + "skin/skin.ini";
  ini_files() { std::filesystem::create_directories(program + "skin"); }
};

void save(const std::string& path, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is in the file before a
  // reader opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void parse_values(std::string_view value) {
  LeadingInt(value);
  ParseRect(value);
  ParseSize(value);
  ParseColor(value);
}
}  // namespace

int fuzz_ini(const uint8_t* data, size_t size) {
  static ini_files files;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\n');
  // For "a\nb\nc=1" the section is "a", the key "b" and the text "c=1". Without a first newline
  // the second search is skipped, as first + 1 would wrap to 0.
  const size_t second = first == std::string::npos ? first : input.find('\n', first + 1);
  if (second == std::string::npos) return 0;
  const std::string section = input.substr(0, first);
  const std::string key = input.substr(first + 1, second - first - 1);
  const std::string text = input.substr(second + 1);

  if (auto value = ini_find_value(text, section, key)) parse_values(*value);
  // The key's length doubles as the size limit, which lets the input choose where the text is cut.
  utf8_prefix(text, key.size());
  save(files.language, text);
  save(files.skin_ini, text);

  CIni ini(files.language);
  // c_str() ends the names at the first zero byte, whereas ini_find_value above gets them whole.
  parse_values(ini.GetString(section.c_str(), key.c_str(), "default"));
  ini.GetInt(key.c_str());
  ini.GetBool(section.c_str(), key.c_str());

  // Translate takes no file argument, so the language file has to be set before the lookups.
  SetLanguageFile(files.language);
  Translate(key);
  Translate("");
  SetLanguageFile("");

  // Reads skin/skin.ini below the program folder, so both saves must come first.
  auto settings = MakeSkinSettings(files.program);
  LoadSkinSettings(settings.get());
  for (const std::string* v :
       {&settings->mainWindowSize, &settings->minimizePosition, &settings->closePosition}) {
    parse_values(*v);
  }
  return 0;
}
