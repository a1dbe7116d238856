#include "platform/image/image_kit.h"

#include "platform/fs/file.h"
#include "platform/text/utf.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QList>
#include <QTransform>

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

// A JPEG's frame header and whether its decoder must hold the whole picture's coefficients.
struct JpegLayout {
    int64_t coefficientBytes = 0;  // 0 when the picture is decoded row by row
};

// Walks the header segments of a JPEG that begins the device, up to its first scan, and leaves the
// device's position as it was. Nothing found for anything else.
JpegLayout ReadJpegLayout(QIODevice* device)
{
    JpegLayout layout;
    if (!device || device->isSequential()) return layout;
    const qint64 start = device->pos();
    const auto byteAt = [&](qint64 at, int count, uint8_t* out) {
        return device->seek(at) && device->read(reinterpret_cast<char*>(out), count) == count;
    };
    uint8_t b[4];
    if (!byteAt(0, 2, b) || b[0] != 0xFF || b[1] != 0xD8) {
        device->seek(start);
        return layout;
    }
    qint64 at = 2;
    int width = 0, height = 0, components = 0, maxH = 1, maxV = 1;
    int samplingH[4] = {}, samplingV[4] = {};
    bool progressive = false;
    for (int segment = 0; segment < 1000 && byteAt(at, 4, b) && b[0] == 0xFF; ++segment) {
        const int marker = b[1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const int length = (b[2] << 8) | b[3];
        if (marker == 0xD9 || length < 2) break;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            uint8_t f[6 + 3 * 4];
            if (length < 8 || !byteAt(at + 4, 6, f)) break;
            height = (f[1] << 8) | f[2];
            width = (f[3] << 8) | f[4];
            components = f[5];
            if (components < 1 || components > 4 || length < 8 + 3 * components ||
                !byteAt(at + 10, 3 * components, f + 6))
                break;
            for (int c = 0; c < components; ++c) {
                samplingH[c] = std::max(1, f[6 + 3 * c + 1] >> 4);
                samplingV[c] = std::max(1, f[6 + 3 * c + 1] & 15);
                maxH = std::max(maxH, samplingH[c]);
                maxV = std::max(maxV, samplingV[c]);
            }
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        } else if (marker == 0xDA) {
            if (components == 0 || !byteAt(at + 4, 1, b)) break;
            // A progressive picture, or one whose first scan leaves components for later scans,
            // is decoded from a buffer of every coefficient (two bytes each, 64 a block).
            if (progressive || b[0] < components) {
                for (int c = 0; c < components; ++c) {
                    const int64_t blocksWide = (int64_t{width} * samplingH[c] + 8 * maxH - 1) / (8 * maxH);
                    const int64_t blocksHigh = (int64_t{height} * samplingV[c] + 8 * maxV - 1) / (8 * maxV);
                    const int64_t roundedWide = (blocksWide + samplingH[c] - 1) / samplingH[c] * samplingH[c];
                    const int64_t roundedHigh = (blocksHigh + samplingV[c] - 1) / samplingV[c] * samplingV[c];
                    layout.coefficientBytes += roundedWide * roundedHigh * 64 * 2;
                }
            }
            break;
        }
        at += 2 + length;
    }
    device->seek(start);
    return layout;
}

// The bytes of a decoded picture of that size in the reader's format.
int64_t PictureBytes(const QImageReader& reader, QSize size)
{
    const int depth = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
    const int64_t bits = depth > 0 ? depth : 32;
    return (int64_t{size.width()} * bits + 31) / 32 * 4 * size.height();
}

QImage ReadFrom(QImageReader& reader, QSize atLeast, QSize* fullSize)
{
    reader.setAllocationLimit(kAllocationLimitMb);
    reader.setAutoTransform(false);
    // Read before the reader's own handler takes the device.
    const JpegLayout jpeg = ReadJpegLayout(reader.device());
    const QSize declared = reader.size();
    if (fullSize) *fullSize = declared;
    if (declared.isValid()) {
        if (declared.isEmpty() || int64_t{declared.width()} * declared.height() > kMaxPixels) return {};
        QSize decoded = declared;
        if (atLeast.isValid() && !atLeast.isEmpty() && atLeast.width() < declared.width() &&
            atLeast.height() < declared.height() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
            // The smallest size of the picture's shape that covers atLeast on both sides.
            const double f = std::max(double(atLeast.width()) / declared.width(), double(atLeast.height()) / declared.height());
            decoded = QSize(std::min(declared.width(), static_cast<int>(std::ceil(declared.width() * f))),
                            std::min(declared.height(), static_cast<int>(std::ceil(declared.height() * f))));
            reader.setScaledSize(decoded);
        }
        if (jpeg.coefficientBytes + PictureBytes(reader, decoded) > kDecodeLimitBytes) return {};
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

QImageIOHandler::Transformations Orientation(const std::u16string& path, const std::string& format)
{
    platform::File file;
    if (!file.OpenRegularRead(platform::Utf16ToUtf8(path))) return QImageIOHandler::TransformationNone;
    QFile device;
    if (!device.open(file.Fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return QImageIOHandler::TransformationNone;
    QImageReader reader(&device, QByteArray::fromStdString(format));
    return reader.transformation();
}

QImage Transformed(const QImage& image, QImageIOHandler::Transformations transformation)
{
    if (image.isNull() || transformation == QImageIOHandler::TransformationNone) return image;
    // Mirrored first, then turned a quarter clockwise: the eight EXIF orientations.
    QImage out = image.mirrored(transformation.testFlag(QImageIOHandler::TransformationMirror),
                                transformation.testFlag(QImageIOHandler::TransformationFlip));
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90)) out = out.transformed(QTransform().rotate(90));
    return out;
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

QImage ReadWithin(const QByteArray& bytes, const std::string& format, QSize most)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, QByteArray::fromStdString(format));
    reader.setAutoTransform(false);
    const JpegLayout jpeg = ReadJpegLayout(reader.device());
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty() || declared.width() > most.width() || declared.height() > most.height())
        return {};
    // Qt's allocation limit is one for the whole process: the declared size, checked here, is
    // what bounds this decode.
    if (jpeg.coefficientBytes + PictureBytes(reader, declared) > kDecodeLimitBytes) return {};
    QImage image = reader.read();
    if (image.isNull() || image.width() > most.width() || image.height() > most.height()) return {};
    return image;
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
