#include "platform/ui/warm_up.h"

#include "platform/ui/qzUiHelpers.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>

namespace platform::ui {

WarmUp::WarmUp()
{
    imageFormats_ = std::thread([] {
        QBuffer empty;
        QImageReader(&empty, "png").canRead();  // the format check every image file read makes first
    });
    // The Windows face names resolve through substitutions that only this thread may register.
    libqz::qzRegisterFontSubstitutions();
    libqz::qzLogFont logFont {};
    libqz::qzGetDefaultLogFont(logFont);
    const QFont faces[] = {QGuiApplication::font(), libqz::qzFontFromLogFont(logFont)};
    fonts_ = std::thread([families = QStringList{faces[0].family(), faces[1].family()}] {
        QFontDatabase::families();
        // The fall-back families of a face are looked up once per process and kept for every
        // thread; the window's Japanese captions (in the application font and in the program's
        // default face) would otherwise wait for those lookups.
        for (const QString& family : families)
            QFontMetrics(QFont(family)).horizontalAdvance(QStringLiteral("Aあア漢"));
    });
    mimeTypes_ = std::thread([] { QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")); });
    // The theme's index files (its own and the ones it inherits) are read on the first look-up;
    // the folder icon is the one every tab asks for.
    icons_ = std::thread([] { QIcon::fromTheme(QStringLiteral("folder")); });
}

void WarmUp::WaitForIcons()
{
    if (icons_.joinable()) icons_.join();
}

WarmUp::~WarmUp()
{
    for (std::thread* t : {&imageFormats_, &fonts_, &mimeTypes_, &icons_})
        if (t->joinable()) t->join();
}

}  // namespace platform::ui
