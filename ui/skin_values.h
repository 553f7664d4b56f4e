// The value grammar of skin.ini: comma-separated decimal integers for sizes
// (w,h), rectangles (l,t,r,b) and colours (r,g,b). Missing pieces read as 0,
// extra pieces are ignored.
#pragma once
#include <QSize>
#include <string_view>

#include "colorref.h"
#include "skin_rect.h"

// The leading decimal integer of text after blanks and an optional sign;
// 0 without digits. Values beyond the 32-bit range saturate.
int LeadingInt(std::string_view text);

SkinRect ParseRect(std::string_view value);
QSize ParseSize(std::string_view value);
// Each component keeps the low 8 bits of its integer.
COLORREF ParseColor(std::string_view value);
