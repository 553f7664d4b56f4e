// The result list's colours: the design's values, or those skin.ini gives in
// section ListColors (keys Text, TextDownloading, Background, SelectedText,
// SelectedBackground, each "r,g,b").
#pragma once
#include <optional>
#include <string>

#include "colorref.h"

struct list_colors {
  COLORREF text = 0xC8C8C8;
  COLORREF text_downloading = 0x141414;
  COLORREF background = 0x7E5943;
  // The selected row; the platform's colours when the skin names none.
  std::optional<COLORREF> selected_text, selected_background;
};

list_colors read_list_colors(const std::string& skin_ini);

// The contrast ratio of two colours as the accessibility guidelines define
// it: (L1 + 0.05) / (L2 + 0.05) of their relative luminances, 1 to 21.
double contrast_ratio(COLORREF a, COLORREF b);
