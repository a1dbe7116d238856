#pragma once
// The screens the program can show windows on, as the display server reports them.

#include <QRect>

#include <vector>

namespace platform {

// The available area of each screen (without panels and docks), the primary screen first; none
// without a GUI application (a console program or a test without a display).
std::vector<QRect> AvailableScreenAreas();

}  // namespace platform
