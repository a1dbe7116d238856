#include "platform/ui/warm_up.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>

namespace platform::ui {

namespace {

std::mutex g_fontConfigLock;
std::shared_future<void> g_fontConfig;

}  // namespace

FontConfigWarmUp::FontConfigWarmUp()
{
    std::lock_guard lock(g_fontConfigLock);
    // FcInit keeps the configuration process-wide; Qt's font database calls it again and finds it read.
    if (!g_fontConfig.valid()) g_fontConfig = std::async(std::launch::async, [] { FcInit(); }).share();
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    Wait();
}

void FontConfigWarmUp::Wait()
{
    std::shared_future<void> reading;
    {
        std::lock_guard lock(g_fontConfigLock);
        reading = g_fontConfig;
    }
    if (reading.valid()) reading.wait();
}

void PrepareText(const std::vector<std::pair<QFont, QString>>& texts)
{
    FontConfigWarmUp::Wait();  // a second reading beside it would only double the work
    for (const auto& [face, text] : texts) QFontMetrics(face).horizontalAdvance(text);
}

WarmUp::WarmUp()
{
    imageFormats_ = std::thread([] {
        QBuffer empty;
        QImageReader(&empty, "png").canRead();  // the format check every image file read makes first
    });
    fonts_ = std::thread([] {
        FontConfigWarmUp::Wait();
        QFontDatabase::families();
        // The fall-back families of the application font are looked up once per process and kept
        // for every thread; the window's Japanese captions would otherwise wait for that lookup.
        QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("ファイル"));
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
