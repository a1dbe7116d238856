/*
 * Turns image-list indexes into icons and keeps them in a vector under the same index. Icon gets
 * the name from TwkSysImageList, tries its candidates in the theme, then takes the style's
 * picture. EnsureIconTheme has to run before the first icon is made, because a style picture
 * stored while no theme was set is not looked up again. The vector has no lock; the thread check
 * at the top of Icon keeps other threads away from it.
 */
#include "ui/base/TwkSysIcons.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>

#include "core/settings/TwkIconServer.h"

namespace twk {

namespace {

bool OnUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The style's picture for a name none of whose candidates the theme has.
QIcon StyleIcon(const QString& name)
{
    QStyle* style = QApplication::style();
    if (!style) return {};
    // A name that matches no branch, such as "text-plain", keeps the file picture.
    QStyle::StandardPixmap which = QStyle::SP_FileIcon;
    if (name.startsWith(QLatin1String("folder")) || name.startsWith(QLatin1String("inode-directory")))
        which = QStyle::SP_DirIcon;
    else if (name == QLatin1String("user-home"))
        which = QStyle::SP_DirHomeIcon;
    else if (name == QLatin1String("user-desktop"))
        which = QStyle::SP_DesktopIcon;
    else if (name.startsWith(QLatin1String("user-trash")))
        which = QStyle::SP_TrashIcon;
    else if (name == QLatin1String("computer"))
        which = QStyle::SP_ComputerIcon;
    else if (name.startsWith(QLatin1String("network")))
        which = QStyle::SP_DriveNetIcon;
    else if (name.startsWith(QLatin1String("drive")))
        which = QStyle::SP_DriveHDIcon;
    return style->standardIcon(which);
}

}  // namespace

TwkSysIcons& TwkSysIcons::Instance()
{
    static TwkSysIcons icons;
    return icons;
}

void TwkSysIcons::EnsureIconTheme()
{
    // Without a platform theme Qt looks only in its resources: add the freedesktop icon folders.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList roots = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (QString& root : roots) root = QDir(root).filePath(QStringLiteral("icons"));
    roots.prepend(QDir::home().filePath(QStringLiteral(".icons")));
    bool added = false;
    for (const QString& root : roots) {
        if (!paths.contains(root) && QFileInfo(root).isDir()) {
            paths << root;
            added = true;
        }
    }
    if (added) QIcon::setThemeSearchPaths(paths);

    const QString current = QIcon::themeName();
    // "hicolor" is the common base theme with few icons of its own, so it counts as no theme.
    if (!current.isEmpty() && current != QLatin1String("hicolor")) return;
    // Names form the outer loop, so the order of the themes decides and not that of the folders:
    // Adwaita in the last folder wins over breeze in the first.
    for (const char* theme : {"Adwaita", "breeze", "oxygen", "Tango"}) {
        for (const QString& path : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(QDir(path).filePath(QString::fromLatin1(theme) + QLatin1String("/index.theme")))) {
                QIcon::setThemeName(QString::fromLatin1(theme));
                return;
            }
        }
    }
}

QStringList TwkSysIcons::CandidateNames(const QString& iconName)
{
    QStringList names;
    if (iconName.isEmpty()) return names;
    // Cuts the name at its last dash each time: "audio-x-mpeg" gives "audio-x-mpeg", "audio-x" and
    // "audio", and the step below adds "audio-x-generic".
    for (QString name = iconName;;) {
        names << name;
        const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
        // A dash at position 0 stops the loop too, as cutting there would leave an empty name.
        if (dash <= 0) break;
        name.truncate(dash);
    }
    // A MIME type's icon ("major-minor") falls back to its major type's generic icon.
    const qsizetype dash = iconName.indexOf(QLatin1Char('-'));
    if (dash > 0) {
        const QString generic = iconName.left(dash) + QLatin1String("-x-generic");
        if (!names.contains(generic)) names << generic;
    }
    return names;
}

QIcon TwkSysIcons::Icon(int32_t index)
{
    if (!OnUiThread() || index < 0) return {};
    // A slot can exist and still be null, when a higher index was asked for first.
    if (static_cast<size_t>(index) < icons_.size() && !icons_[static_cast<size_t>(index)].isNull())
        return icons_[static_cast<size_t>(index)];
    const QString name = QString::fromStdU16String(TwkSysImageList::Instance().NameAt(index));
    if (name.isEmpty()) return {};
    QIcon icon;
    for (const QString& candidate : CandidateNames(name)) {
        if (QIcon::hasThemeIcon(candidate)) {
            icon = QIcon::fromTheme(candidate);
            break;
        }
    }
    if (icon.isNull()) icon = StyleIcon(name);
    // Indexes come in any order. Asking for 5 first makes six slots, of which 0 to 4 stay null
    // until they are asked for.
    if (static_cast<size_t>(index) >= icons_.size()) icons_.resize(static_cast<size_t>(index) + 1);
    icons_[static_cast<size_t>(index)] = icon;
    return icon;
}

QPixmap TwkSysIcons::Pixmap(int32_t index, int size)
{
    const QIcon icon = Icon(index);
    // The size is an upper limit: the pixmap can be smaller when the icon has no picture that
    // large.
    return icon.isNull() ? QPixmap() : icon.pixmap(size, size);
}

}  // namespace twk
