#include "platform/image/image_kit.h"

#include "platform/fs/file.h"
#include "platform/text/utf.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QList>

#include <algorithm>
#include <cmath>
#include <set>

namespace platform::image {

namespace {

const std::set<std::string>& ReaderFormats()
{
    // Asked once: the list comes from the installed plug-ins and does not change while we run.
    static const std::set<std::string> formats = [] {
        std::set<std::string> s;
        for (const QByteArray& f : QImageReader::supportedImageFormats()) s.insert(f.toLower().toStdString());
        return s;
    }();
    return formats;
}

QImage ReadFrom(QImageReader& reader, QSize atLeast, QSize* fullSize)
{
    reader.setAllocationLimit(kAllocationLimitMb);
    const QSize declared = reader.size();
    if (fullSize) *fullSize = declared;
    if (declared.isValid()) {
        if (declared.isEmpty() || int64_t{declared.width()} * declared.height() > kMaxPixels) return {};
        if (atLeast.isValid() && !atLeast.isEmpty() && atLeast.width() < declared.width() &&
            atLeast.height() < declared.height() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
            // The smallest size of the picture's shape that covers atLeast on both sides.
            const double f = std::max(double(atLeast.width()) / declared.width(), double(atLeast.height()) / declared.height());
            const QSize s(std::min(declared.width(), static_cast<int>(std::ceil(declared.width() * f))),
                          std::min(declared.height(), static_cast<int>(std::ceil(declared.height() * f))));
            reader.setScaledSize(s);
        }
    }
    QImage image = reader.read();
    // Formats that declare no size up front are held to the limit after reading.
    if (!image.isNull() && int64_t{image.width()} * image.height() > kMaxPixels) return {};
    return image;
}

}  // namespace

std::string FormatForExtension(std::u16string_view path)
{
    const size_t slash = path.rfind(u'/');
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
    std::string ext;
    for (char16_t c : path.substr(dot + 1)) {
        if (c >= 0x80) return {};
        ext.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c));
    }
    if (ext.empty() || !ReaderFormats().count(ext)) return {};
    return ext;
}

QSize DeclaredSize(const std::u16string& path, const std::string& format)
{
    platform::File file;
    if (!file.OpenRegularRead(platform::Utf16ToUtf8(path))) return {};
    QFile device;
    if (!device.open(file.Fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return {};
    QImageReader reader(&device, QByteArray::fromStdString(format));
    return reader.size();
}

QImage ReadNear(const std::u16string& path, const std::string& format, QSize atLeast, QSize* fullSize)
{
    if (fullSize) *fullSize = QSize();
    // Opened by its bytes (a name need not be valid UTF-8), and only a regular file: a FIFO or a
    // device is never read.
    platform::File file;
    if (!file.OpenRegularRead(platform::Utf16ToUtf8(path))) return {};
    QFile device;
    if (!device.open(file.Fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return {};
    QImageReader reader(&device, QByteArray::fromStdString(format));
    return ReadFrom(reader, atLeast, fullSize);
}

QImage ReadNear(const QByteArray& bytes, const std::string& format, QSize atLeast, QSize* fullSize)
{
    if (fullSize) *fullSize = QSize();
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, QByteArray::fromStdString(format));
    return ReadFrom(reader, atLeast, fullSize);
}

QImage Resample(const QImage& image, QSize size)
{
    if (image.size() == size) return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray EncodeJpeg(const QImage& image, int quality)
{
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    // JPEG has no transparency: what shows through is white, not whatever the colour channels hold.
    QImage opaque = image;
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Composite by hand: QPainter is avoided so this runs without a GUI platform.
        for (int y = 0; y < src.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            QRgb* out = reinterpret_cast<QRgb*>(opaque.scanLine(y));
            for (int x = 0; x < src.width(); ++x) {
                const int a = qAlpha(in[x]);
                out[x] = qRgb(qRed(in[x]) + (255 - a), qGreen(in[x]) + (255 - a), qBlue(in[x]) + (255 - a));
            }
        }
    }
    if (!writer.write(opaque)) return {};
    return bytes;
}

}  // namespace platform::image
