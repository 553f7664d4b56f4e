/*
 * Turns the ListColors keys of a skin ini into colour values over built-in defaults, and computes
 * the luminance contrast between two colours.
 */
#include "list_colors.h"

#include <algorithm>
#include <cmath>

#include "base/ini.h"
#include "skin_values.h"

namespace {
constexpr char SECTION[] = "ListColors";

std::optional<COLORREF> color_key(const std::string& skin_ini, const char* key) {
  const std::string value = ini_read_string(skin_ini, SECTION, key, "");
  // A missing or empty key gives nullopt, which keeps the caller's default or leaves the optional
  // selection colours unset.
  if (value.empty()) return std::nullopt;
  return ParseColor(value);
}

double linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(COLORREF c) {
  const QColor q = ColorFromRef(c);
  return 0.2126 * linear(q.red()) + 0.7152 * linear(q.green()) + 0.0722 * linear(q.blue());
}
}  // namespace

list_colors read_list_colors(const std::string& skin_ini) {
  list_colors colors;
  colors.text = color_key(skin_ini, "Text").value_or(colors.text);
  colors.text_downloading = color_key(skin_ini, "TextDownloading").value_or(colors.text_downloading);
  colors.background = color_key(skin_ini, "Background").value_or(colors.background);
  colors.selected_text = color_key(skin_ini, "SelectedText");
  colors.selected_background = color_key(skin_ini, "SelectedBackground");
  return colors;
}

double contrast_ratio(COLORREF a, COLORREF b) {
  const double la = luminance(a), lb = luminance(b);
  // Sorting by luminance makes the argument order irrelevant, and 0.05 keeps the divisor above
  // zero: black and white give 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
