/*
 * Sets the empty main window's title and its starting size.
 */
#include "main/ui/TwkPlainFrame.h"

namespace twk {

TwkPlainFrame::TwkPlainFrame()
{
    setWindowTitle(QStringLiteral("Tarnwick2"));
    resize(960, 640);
}

}  // namespace twk
