// The language lookup: every text the program shows is a key of section
// "language" in the language file; a missing file, section or key shows the
// key itself. Dialog thread only.
#pragma once
#include <string>

// Longest translation used, in characters.
constexpr size_t TRANSLATION_MAX_CHARS = 511;

// Path of the language file; empty (the default) translates nothing.
void SetLanguageFile(const std::string& path);
const std::string& LanguageFile();

// The translation of key (UTF-8), read from the file on every call so a
// changed file takes effect at once.
std::string Translate(const std::string& key);
