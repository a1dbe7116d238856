#include "ui/base/TwkOwnImages.h"

#include <QApplication>
#include <QStyle>

namespace twk {

QIcon OwnImageIcon(int image)
{
    struct Entry {
        int image;
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static constexpr Entry kImages[] = {
        {2, "edit-copy", QStyle::SP_FileDialogDetailedView},
        {26, "edit-find", QStyle::SP_FileDialogContentsView},
        {27, "go-down", QStyle::SP_ArrowDown},
        {34, "go-next", QStyle::SP_ArrowForward},
        {35, "go-up", QStyle::SP_ArrowUp},
        {36, "go-previous", QStyle::SP_ArrowBack},
        {50, "window-close", QStyle::SP_TitleBarCloseButton},
        {55, "media-playback-pause", QStyle::SP_MediaPause},
        {57, "object-select", QStyle::SP_DialogApplyButton},
        {58, "open-menu", QStyle::SP_ToolBarHorizontalExtensionButton},
        {63, "zoom-in", QStyle::SP_ArrowUp},
        {64, "zoom-out", QStyle::SP_ArrowDown},
        {65, "zoom-fit-best", QStyle::SP_TitleBarNormalButton},
        {66, "zoom-original", QStyle::SP_TitleBarMaxButton},
        {67, "document-open", QStyle::SP_DialogOpenButton},
        {69, "bookmark-new", QStyle::SP_DialogSaveButton},
        {95, "view-list", QStyle::SP_FileDialogListView},
        {96, "view-sort", QStyle::SP_FileDialogDetailedView},
        {97, "view-sort-ascending", QStyle::SP_ArrowUp},
        {98, "view-sort-descending", QStyle::SP_ArrowDown},
        {99, "open-menu", QStyle::SP_ToolBarHorizontalExtensionButton},
        {100, "pan-end-symbolic", QStyle::SP_ArrowRight},
        {103, "media-playback-start", QStyle::SP_MediaPlay},
        {120, "object-locked", QStyle::SP_MessageBoxWarning},
    };
    for (const Entry& e : kImages) {
        if (e.image != image) continue;
        // As QIcon::fromTheme(name, fallback) chooses, but the style's picture is made only when the
        // theme has none: making it reads image files, which every window of the program would pay.
        // The symbolic form first: themes that have one draw their full-colour form of many
        // actions as faint legacy pictures, which look disabled on a button.
        const QString name = QString::fromLatin1(e.theme);
        for (const QString& candidate : {name + QLatin1String("-symbolic"), name}) {
            QIcon icon = QIcon::fromTheme(candidate);
            if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
        }
        return QApplication::style()->standardIcon(e.fallback);
    }
    return QIcon();
}

}  // namespace twk
