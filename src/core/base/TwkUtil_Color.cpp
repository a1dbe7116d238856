/*
 * Reads "#rrggbb" settings text into a colour and writes it back.
 */
#include "core/base/TwkUtil_Color.h"

#include "libqz/qzFormat.h"
#include "platform/text/hex_digit.h"

namespace twk::util {

COLORREF ColorFromText(std::u16string_view text)
{
    if (text.size() <= 5 || text[0] != u'#') return 0;
    uint32_t rgb = 0;
    // Digits enter from the right, so a short number is not padded behind: "#12345" gives red
    // 0x01, green 0x23 and blue 0x45.
    for (size_t i = 1; i < text.size() && i <= 6; ++i) {
        const int d = platform::HexDigitValue(text[i]);
        if (d < 0) break;
        rgb = (rgb << 4) | static_cast<uint32_t>(d);
    }
    return MakeColor(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
}

std::u16string ColorToText(COLORREF color)
{
    return libqz::qzFormat(u"#%02x%02x%02x", unsigned{RedOf(color)}, unsigned{GreenOf(color)}, unsigned{BlueOf(color)});
}

}  // namespace twk::util
