/*
 * Turns a font record of the settings into a QFont, with a qzLogFont as intermediate form.
 */
#include "ui/base/TwkUtil_FontUi.h"

#include "libqz_ui/qzUiHelpers.h"
#include "core/settings/TwkUtil_Font.h"

namespace twk::util {

QFont FontItemToQFont(const TwkFontItem& font)
{
    libqz::qzLogFont record;
    FontToLogFont(font, record);
    return libqz::qzFontFromPointLogFont(record);
}

}  // namespace twk::util
