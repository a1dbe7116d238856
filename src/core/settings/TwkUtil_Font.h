#pragma once
// A font record as the data the widget layer turns into a QFont.

#include "platform/base/log_font.h"
#include "core/settings/TwkFontServer.h"

namespace twk::util {

// Fills the record for creation as a point font: everything zero but the face (at most 31 code
// units, never ending in half a surrogate pair), the height in tenths of a point, weight 700 when
// bold (0, the default weight, otherwise), italic and underline 1 when set.
void FontToLogFont(const TwkFontItem& font, libqz::qzLogFont& out);

}  // namespace twk::util
