#pragma once
// The pictures behind the numbers of the program's own 16 x 16 image list that the bars and tool
// bars draw: each number stands for an icon of the freedesktop naming rules, with a picture of the
// style as the fall-back so that a machine without an icon theme still draws something. UI thread.

#include <QIcon>

namespace twk {

// The icon of an image number; null for a number without a picture (and for -1).
QIcon OwnImageIcon(int image);

}  // namespace twk
