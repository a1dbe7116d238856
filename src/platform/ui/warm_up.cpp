#include "platform/ui/warm_up.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>

namespace platform::ui {

WarmUp::WarmUp()
{
    imageFormats_ = std::thread([] {
        QBuffer empty;
        QImageReader(&empty, "png").canRead();  // the format check every image file read makes first
    });
    fonts_ = std::thread([] { QFontDatabase::families(); });
}

WarmUp::~WarmUp()
{
    for (std::thread* t : {&imageFormats_, &fonts_})
        if (t->joinable()) t->join();
}

}  // namespace platform::ui
