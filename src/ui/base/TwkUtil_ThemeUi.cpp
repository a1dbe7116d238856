/*
 * Answers each label colour lookup through a temporary TwkThemeColor on the held server, copying
 * fore, back and frame out; ApplyNearest first loads the caller's colours into it.
 */
#include "ui/base/TwkUtil_ThemeUi.h"

namespace twk::util {

TwkLabelColors TwkStoreLabelTheme::Resolve(std::u16string_view name) const
{
    TwkThemeColor color(server_);
    color.Resolve(name);
    return {color.fore, color.back, color.frame};
}

void TwkStoreLabelTheme::ApplyNearest(TwkLabelColors& colors, std::u16string_view name) const
{
    TwkThemeColor color(server_);
    color.fore = colors.fore;
    color.back = colors.back;
    color.frame = colors.frame;
    color.ApplyNearest(name);
    colors = {color.fore, color.back, color.frame};
}

}  // namespace twk::util
