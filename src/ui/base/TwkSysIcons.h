#pragma once
// The pictures behind the indexes of the system image list (TwkSysImageList): the core hands out
// icon theme names as indexes on any thread; the icons are made here, on the UI thread only.
//
// An index becomes its theme icon; where the theme lacks the name, the more generic names of the
// icon naming rules are tried ("drive-harddisk-system" -> "drive-harddisk" -> "drive", a MIME icon
// "text-plain" -> "text-x-generic"), then the style's own file, folder, drive or place picture.
// So every index that was handed out gives a picture, and an unknown index gives a null icon.

#include <QIcon>
#include <QPixmap>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace twk {

class TwkSysIcons {
public:
    // Sizes of the two image lists.
    static constexpr int cSmall = 16;
    static constexpr int cLarge = 32;

    static TwkSysIcons& Instance();

    // Gives the process the freedesktop icon folders and an icon theme when the platform named none
    // (a session without a desktop environment): the first installed of the usual complete themes.
    // Called once at start-up, on the UI thread.
    static void EnsureIconTheme();
    // The theme names tried for an icon name, most specific first.
    static QStringList CandidateNames(const QString& iconName);

    // Null off the UI thread and for an index never handed out.
    QIcon Icon(int32_t index);
    QPixmap Pixmap(int32_t index, int size);

private:
    std::vector<QIcon> icons_;  // by index; made on first use
};

}  // namespace twk
