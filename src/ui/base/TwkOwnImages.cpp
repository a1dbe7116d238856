/*
 * Looks an image number up in a fixed table and turns the matching row into an icon: the symbolic
 * form of the theme name first, then the plain form, then a standard picture of the application's
 * style. No icon is kept here, so each call scans the table and asks the theme again, and the
 * result depends on the icon theme in force at that moment. The style is taken from the
 * application object, so a QApplication has to exist before the first call that may need the
 * fall-back.
 */
#include "ui/base/TwkOwnImages.h"

#include <QApplication>
#include <QStyle>

namespace twk {

// Numbers are matched by value, never by position. The table has gaps (13, and 18 to 23) and some
// rows stand out of order (57 before 51, 103 before 101), so using the number as an array index
// would give wrong pictures. A new row can therefore go anywhere in the table.
QIcon OwnImageIcon(int image)
{
    struct Entry {
        // The key of the row. It has to be unique: the first match ends the search, so a second
        // row with the same number would never be reached.
        int image;
        // The icon name without the "-symbolic" ending, which the lookup adds itself. It is read
        // as Latin-1, so it has to stay plain ASCII. Several numbers may share one name: 6 and 7
        // both ask for "document-new".
        const char* theme;
        // Kept as an enum value and not as a ready icon, which lets the table be constexpr and
        // leaves the style untouched until a fall-back is needed.
        QStyle::StandardPixmap fallback;
    };
    // clang-format off
    static constexpr Entry kImages[] = {
        {0, "tab-new", QStyle::SP_FileIcon},
        {1, "document-open", QStyle::SP_DialogOpenButton},
        {2, "edit-copy", QStyle::SP_FileDialogDetailedView},
        {3, "edit-cut", QStyle::SP_DialogResetButton},
        {4, "edit-paste", QStyle::SP_DialogApplyButton},
        {5, "view-refresh", QStyle::SP_BrowserReload},
        {6, "document-new", QStyle::SP_FileIcon},
        {7, "document-new", QStyle::SP_FileIcon},
        {8, "folder-new", QStyle::SP_FileDialogNewFolder},
        {9, "folder-new", QStyle::SP_FileDialogNewFolder},
        {10, "edit-delete", QStyle::SP_DialogCancelButton},
        {11, "edit-clear", QStyle::SP_DialogDiscardButton},
        {12, "user-trash", QStyle::SP_TrashIcon},
        {14, "package-x-generic", QStyle::SP_FileDialogContentsView},
        {15, "archive-extract", QStyle::SP_DirOpenIcon},
        {16, "help-about", QStyle::SP_MessageBoxInformation},
        {17, "tag", QStyle::SP_FileDialogInfoView},
        {24, "application-pdf", QStyle::SP_FileIcon},
        {26, "edit-find", QStyle::SP_FileDialogContentsView},
        {27, "go-down", QStyle::SP_ArrowDown},
        {28, "system-file-manager", QStyle::SP_DirIcon},
        {33, "preferences-desktop-keyboard", QStyle::SP_ComputerIcon},
        {34, "go-next", QStyle::SP_ArrowForward},
        {35, "go-up", QStyle::SP_ArrowUp},
        {36, "go-previous", QStyle::SP_ArrowBack},
        {38, "edit-clear", QStyle::SP_DialogNoButton},
        {39, "edit-select-none", QStyle::SP_DialogNoButton},
        {40, "edit-select", QStyle::SP_DialogYesButton},
        {41, "edit-select-all", QStyle::SP_DialogYesButton},
        {43, "text-x-generic", QStyle::SP_FileIcon},
        {44, "application-octet-stream", QStyle::SP_FileIcon},
        {45, "multimedia-player", QStyle::SP_MediaPlay},
        {46, "image-x-generic", QStyle::SP_FileIcon},
        {47, "web-browser", QStyle::SP_DriveNetIcon},
        {48, "utilities-terminal", QStyle::SP_ComputerIcon},
        {49, "preferences-desktop-theme", QStyle::SP_DesktopIcon},
        {50, "window-close", QStyle::SP_TitleBarCloseButton},
        {55, "media-playback-pause", QStyle::SP_MediaPause},
        {57, "object-select", QStyle::SP_DialogApplyButton},
        {51, "edit-find-replace", QStyle::SP_FileDialogContentsView},
        {52, "document-properties", QStyle::SP_FileDialogInfoView},
        {53, "x-office-calendar", QStyle::SP_FileDialogInfoView},
        {58, "open-menu", QStyle::SP_ToolBarHorizontalExtensionButton},
        {59, "zoom-in", QStyle::SP_ArrowUp},
        {63, "zoom-in", QStyle::SP_ArrowUp},
        {64, "zoom-out", QStyle::SP_ArrowDown},
        {65, "zoom-fit-best", QStyle::SP_TitleBarNormalButton},
        {66, "zoom-original", QStyle::SP_TitleBarMaxButton},
        {67, "document-open", QStyle::SP_DialogOpenButton},
        {69, "bookmark-new", QStyle::SP_DialogSaveButton},
        {70, "edit-find", QStyle::SP_FileDialogContentsView},
        {71, "folder-music", QStyle::SP_DirIcon},
        {72, "folder-documents", QStyle::SP_DirIcon},
        {73, "folder-videos", QStyle::SP_DirIcon},
        {74, "folder-pictures", QStyle::SP_DirIcon},
        {75, "system-search", QStyle::SP_FileDialogContentsView},
        {76, "edit-find", QStyle::SP_FileDialogContentsView},
        {77, "folder-remote", QStyle::SP_DriveNetIcon},
        {78, "input-keyboard", QStyle::SP_FileDialogDetailedView},
        {79, "computer", QStyle::SP_ComputerIcon},
        {80, "user-desktop", QStyle::SP_DesktopIcon},
        {81, "video-x-generic", QStyle::SP_MediaPlay},
        {82, "folder", QStyle::SP_DirIcon},
        {83, "web-browser", QStyle::SP_DriveNetIcon},
        {84, "application-rss+xml", QStyle::SP_FileIcon},
        {85, "tag", QStyle::SP_FileDialogInfoView},
        {86, "folder-saved-search", QStyle::SP_DirLinkIcon},
        {88, "edit-rename", QStyle::SP_FileDialogDetailedView},
        {92, "preferences-desktop-font", QStyle::SP_FileDialogDetailedView},
        {94, "view-preview", QStyle::SP_FileDialogContentsView},
        {95, "view-list", QStyle::SP_FileDialogListView},
        {96, "view-sort", QStyle::SP_FileDialogDetailedView},
        {97, "view-sort-ascending", QStyle::SP_ArrowUp},
        {98, "view-sort-descending", QStyle::SP_ArrowDown},
        {99, "open-menu", QStyle::SP_ToolBarHorizontalExtensionButton},
        {100, "pan-end-symbolic", QStyle::SP_ArrowRight},
        {103, "media-playback-start", QStyle::SP_MediaPlay},
        {101, "view-filter", QStyle::SP_FileDialogListView},
        {102, "help-contents", QStyle::SP_DialogHelpButton},
        {109, "changes-prevent", QStyle::SP_FileDialogInfoView},
        {110, "edit-copy", QStyle::SP_FileDialogDetailedView},
        {111, "go-jump", QStyle::SP_ArrowRight},
        {112, "document-duplicate", QStyle::SP_FileIcon},
        {113, "system-run", QStyle::SP_CommandLink},
        {114, "edit-rename", QStyle::SP_FileDialogDetailedView},
        {118, "tab-close", QStyle::SP_TitleBarCloseButton},
        {119, "window-close", QStyle::SP_DialogCloseButton},
        {120, "object-locked", QStyle::SP_MessageBoxWarning},
        {121, "document-open-recent", QStyle::SP_DirOpenIcon},
        {122, "document-save", QStyle::SP_DialogSaveButton},
    };
    // clang-format on
    for (const Entry& e : kImages) {
        // Once a row matches, the rest of the loop body returns in every case, through the theme
        // or through the style, so no later row is looked at.
        if (e.image != image) continue;
        // As QIcon::fromTheme(name, fallback) chooses, but the style's picture is made only when the
        // theme has none: making it reads image files, which every window of the program would pay.
        // The symbolic form first: themes that have one draw their full-colour form of many
        // actions as faint legacy pictures, which look disabled on a button.
        const QString name = QString::fromLatin1(e.theme);
        // For number 2 the names tried are "edit-copy-symbolic" and then "edit-copy". Swapping the
        // two would bring back the faint pictures wherever a theme has both forms.
        for (const QString& candidate : {name + QLatin1String("-symbolic"), name}) {
            QIcon icon = QIcon::fromTheme(candidate);
            // Both tests are needed. An icon can be non-null and still have no picture to offer;
            // returning such an icon would leave the button blank and keep the style's picture
            // below from being used.
            if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
        }
        // Reached when neither form gave a picture: number 120 in a theme without "object-locked"
        // ends here with the style's warning sign. The style is asked for anew each time because
        // the application may change it while it runs.
        return QApplication::style()->standardIcon(e.fallback);
    }
    // No row has this number, as with 13 or -1. A null icon draws nothing, so the caller can pass
    // it on without a special case.
    return QIcon();
}

}  // namespace twk
