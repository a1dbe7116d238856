#pragma once
// The Qt font of a font record of the settings (TwkFontServer): the record becomes the point-font
// description (FontToLogFont) and that a QFont whose Windows face names resolve through the
// program's substitution table to the installed Japanese faces.

#include "core/settings/TwkFontServer.h"

#include <QFont>

namespace twk::util {

// Size from the point count (0: the application font's size), weight bold or normal, italic,
// underline.
QFont FontItemToQFont(const TwkFontItem& font);

}  // namespace twk::util
