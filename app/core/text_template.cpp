/*
 * Fills numbered placeholders in a looked-up text in a single pass, so a %1 inside an inserted
 * value is not replaced again.
 */
#include "core/text_template.h"

std::string untranslated(const std::string& key) { return key; }

std::string fill_text(translate_fn translate, const std::string& key,
                      const std::vector<std::string>& values) {
  const std::string pattern = translate ? translate(key) : key;
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    // With two values, %3 gives n = 2 and stays as text.
    const size_t n = static_cast<size_t>(next - '1');
    if (pattern[i] == '%' && next >= '1' && next <= '9' && n < values.size()) {
      out += values[n];
      ++i;
      continue;
    }
    out += pattern[i];
  }
  return out;
}
