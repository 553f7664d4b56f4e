// Colours as the skin and the dialog store them: 0x00BBGGRR, red in the low
// byte.
#pragma once
#include <QColor>
#include <cstdint>

using COLORREF = uint32_t;

constexpr COLORREF MakeColorRef(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline QColor ColorFromRef(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline COLORREF RefFromRgb(QRgb rgb) { return MakeColorRef(qRed(rgb), qGreen(rgb), qBlue(rgb)); }
