/*
 * Turns a font item into a QFont by way of a log font record.
 */
#include "util/ui/TwkUtil_FontUi.h"

#include "platform/ui/qzUiHelpers.h"
#include "util/TwkUtil_Font.h"

namespace twk::util {

QFont FontItemToQFont(const TwkFontItem& font)
{
    libqz::qzLogFont record;
    FontToLogFont(font, record);
    return libqz::qzFontFromPointLogFont(record);
}

}  // namespace twk::util
