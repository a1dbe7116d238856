#pragma once
// Colours as the settings files write them and as the program holds them.
//
// In memory a colour is a 32-bit value with red in the low byte: 0x00bbggrr. On disk it is "#"
// and six lower-case hexadecimal digits, red first ("#rrggbb"). Display-free code keeps the
// integer; only drawing code turns it into a QColor.

#include <cstdint>
#include <string>
#include <string_view>

using COLORREF = uint32_t;  // 0x00bbggrr

namespace twk::util {

constexpr COLORREF MakeColor(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) | (static_cast<COLORREF>(blue) << 16);
}
constexpr uint8_t RedOf(COLORREF color) { return static_cast<uint8_t>(color & 0xFF); }
constexpr uint8_t GreenOf(COLORREF color) { return static_cast<uint8_t>((color >> 8) & 0xFF); }
constexpr uint8_t BlueOf(COLORREF color) { return static_cast<uint8_t>((color >> 16) & 0xFF); }

// A text of five characters or fewer, or one that does not begin with "#", gives 0 (black).
// Otherwise the up to six characters after "#" are read as one hexadecimal number 0xRRGGBB;
// reading stops at the first character that is no hexadecimal digit (no digit: 0), and characters
// after the seventh are ignored. Signs, blanks and "0x" are not digits here.
COLORREF ColorFromText(std::u16string_view text);
// "#rrggbb" in lower case; the unused high byte is ignored.
std::u16string ColorToText(COLORREF color);

}  // namespace twk::util
