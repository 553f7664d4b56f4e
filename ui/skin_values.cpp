/*
 * Turns skin.ini text into numbers: the three parsers cut the value at commas and pass each piece
 * to LeadingInt, which yields a number for whatever text it gets.
 */
#include "skin_values.h"

#include <array>
#include <climits>
#include <cstdint>

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The first count comma-separated pieces of value as leading integers.
template <size_t count>
std::array<int, count> split_ints(std::string_view value) {
  // Zeroed first, so pieces never reached stay 0: "10,20" read as a rectangle gives 10, 20, 0, 0.
  std::array<int, count> out{};
  for (size_t i = 0; i < count; ++i) {
    const size_t comma = value.find(',');
    out[i] = LeadingInt(value.substr(0, comma));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return out;
}
}  // namespace

int LeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at 2147483648 stops long digit runs from overflowing, yet leaves "-2147483648"
    // exact; a positive value drops to INT_MAX below.
    if (value > int64_t{INT_MAX} + 1) value = int64_t{INT_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

SkinRect ParseRect(std::string_view value) {
  const auto v = split_ints<4>(value);
  return {v[0], v[1], v[2], v[3]};
}

QSize ParseSize(std::string_view value) {
  const auto v = split_ints<2>(value);
  return QSize(v[0], v[1]);
}

COLORREF ParseColor(std::string_view value) {
  const auto v = split_ints<3>(value);
  return MakeColorRef(v[0], v[1], v[2]);
}
