/*
 * Converts a font setting into the fixed-size log-font record, cutting a face name that is too
 * long.
 */
#include "core/settings/TwkUtil_Font.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace twk::util {

void FontToLogFont(const TwkFontItem& font, libqz::qzLogFont& out)
{
    // The zero fill also supplies the terminator, as the copy below leaves at least the last unit
    // untouched.
    out = libqz::qzLogFont{};
    size_t length = std::min(font.face.size(), std::size(out.lfFaceName) - 1);
    // A longer name whose unit 30 is a leading surrogate is cut to 30 units instead of 31.
    if (length < font.face.size() && length > 0 && font.face[length - 1] >= 0xD800 && font.face[length - 1] <= 0xDBFF)
        --length;
    std::copy_n(font.face.begin(), length, out.lfFaceName);
    // A size from a damaged file must not overflow.
    out.lfHeight = std::clamp(font.point, INT32_MIN / 10, INT32_MAX / 10) * 10;
    out.lfWeight = font.bold ? 700 : 0;
    out.lfItalic = font.italic ? 1 : 0;
    out.lfUnderline = font.underline ? 1 : 0;
}

}  // namespace twk::util
