/*
 * Shrinks pictures into JPEG files and moves JPEG thumbnails out of EXIF blocks and in and out of
 * the program's own blob. ResampleToJpeg decodes, sizes through FitSizeInBox and then encodes,
 * while ReadExifThumbnail walks the file's segments without decoding the picture. MakeThumbBlob
 * and ReadThumbBlob mirror each other through PutLe and GetLe, so a change to a field's place or
 * width must be made in both. No state is kept between calls.
 */
#include "core/base/TwkUtil_Image.h"

#include "libqz/qzExifReader.h"

#include "platform/fs/file.h"
#include "platform/image/image_kit.h"
#include "platform/text/utf.h"

#include <cstring>
#include <vector>

namespace twk::util {

namespace {

void PutLe(uint8_t* at, uint32_t v, int bytes)
{
    // Shifting makes the layout independent of the machine's byte order: 0x0102 in 2 bytes is
    // stored as 02 01. The count must not exceed 4, since a 32-bit value cannot be shifted by 32.
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe(const uint8_t* at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t{at[i]} << (8 * i);
    return v;
}

}  // namespace

std::string GetImageTypeFromExtension(std::u16string_view path) { return platform::image::FormatForExtension(path); }

// The height comes before the width here, but the box is given width first; swapped arguments
// would still compile.
void FitSizeInBox(int32_t& h, int32_t& w, int32_t maxW, int32_t maxH)
{
    // The factor is kept in single precision and the products taken in double: that is what gives
    // 1000 x 333 in a box of 120 its 119 x 39 (a float product rounds up to 120).
    if (w <= 0 || h <= 0) return;  // no picture: nothing to divide by
    if (maxW < w) {
        const float f = static_cast<float>(maxW) / static_cast<float>(w);
        w = static_cast<int32_t>(static_cast<double>(w) * f);
        h = static_cast<int32_t>(static_cast<double>(f) * h);
    }
    // Works on the size the width step left: 400 x 800 in 200 x 100 becomes 200 x 400, then 50 x
    // 100. The test for h > 0 matters because that step can truncate a flat picture's height to 0,
    // which must not become a divisor.
    if (maxH < h && h > 0) {
        const float f = static_cast<float>(maxH) / static_cast<float>(h);
        w = static_cast<int32_t>(static_cast<double>(w) * f);
        h = static_cast<int32_t>(static_cast<double>(f) * h);
    }
}

bool ResampleToJpeg(const std::u16string& target, const std::u16string& source, int32_t maxW, int32_t maxH)
{
    QImage picture = platform::image::ReadNear(source, "bmp", QSize());
    if (picture.isNull()) return false;
    int32_t w = picture.width(), h = picture.height();
    FitSizeInBox(h, w, maxW, maxH);
    // A very flat picture can lose a side altogether: 1000 x 3 in a width of 100 gives a height of
    // 0, and no file is made.
    if (w < 1 || h < 1) return false;
    if (w != picture.width() || h != picture.height()) picture = platform::image::Resample(picture, QSize(w, h));
    const QByteArray jpeg = platform::image::EncodeJpeg(picture);
    if (jpeg.isEmpty()) return false;
    // The target is opened only once the JPEG is complete in memory, so a failed read or encoding
    // does not touch a file already there.
    platform::File out;
    if (!out.CreateAlways(platform::Utf16ToUtf8(target))) return false;
    return out.Write(jpeg.constData(), static_cast<size_t>(jpeg.size())) == jpeg.size();
}

QByteArray ReadExifThumbnail(const std::u16string& path)
{
    platform::File file;
    if (!file.OpenRegularRead(platform::Utf16ToUtf8(path))) return {};
    uint8_t m[4];
    if (file.ReadAt(m, 2, 0) != 2 || m[0] != 0xFF || m[1] != 0xD8) return {};
    int64_t pos = 2;
    // The EXIF block is among the first segments; the picture data (SOS) ends the search.
    for (int segment = 0; segment < 16; ++segment) {
        // A segment starts with 0xFF, its marker and a two-byte length, high byte first. Besides
        // SOS (0xDA), the end of the image (0xD9) stops the walk.
        if (file.ReadAt(m, 4, pos) != 4 || m[0] != 0xFF || m[1] == 0xDA || m[1] == 0xD9) return {};
        const uint32_t length = (uint32_t{m[2]} << 8) | m[3];
        if (length < 2) return {};
        // The length counts its own two bytes, so more than 8 leaves at least 7 bytes of data,
        // enough for the six-byte comparison below. An 0xE1 segment with another signature is
        // skipped like any other segment.
        if (m[1] == 0xE1 && length > 8) {
            std::vector<uint8_t> data(length - 2);
            if (file.ReadAt(data.data(), data.size(), pos + 4) != static_cast<int64_t>(data.size())) return {};
            if (std::memcmp(data.data(), "Exif\0\0", 6) == 0) {
                libqz::qzExifReader reader;
                reader.ProcessExif(data.data(), static_cast<uint32_t>(data.size()));
                if (!reader.HasValue("ThumbnailOffset") || !reader.HasValue("ThumbnailSize")) return {};
                // Held in 64 bits so that the sum in the bounds check cannot wrap round and pass.
                const uint64_t offset = reader.GetValue("ThumbnailOffset").ToUInt32();
                const uint64_t size = reader.GetValue("ThumbnailSize").ToUInt32();
                // Offsets count from the TIFF header, six bytes into the block.
                if (size == 0 || 6 + offset + size > data.size()) return {};
                return QByteArray(reinterpret_cast<const char*>(data.data() + 6 + offset), static_cast<qsizetype>(size));
            }
        }
        // The marker's two bytes are not part of the length: a segment at 2 with length 16 is
        // followed by one at 20.
        pos += 2 + length;
    }
    return {};
}

libqz::qzValue MakeThumbBlob(const QByteArray& jpeg, uint16_t width, uint16_t height)
{
    libqz::qzValue blob;
    const uint32_t length = static_cast<uint32_t>(jpeg.size());
    // Zero-filled, which is what leaves the reserved bytes 12 to 15 at 0.
    std::string bytes(kThumbBlobHeaderSize + length, '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    PutLe(p, kThumbBlobFormatJpeg, 4);
    PutLe(p + 4, length, 4);
    PutLe(p + 8, width, 2);
    PutLe(p + 10, height, 2);
    if (length) std::memcpy(p + kThumbBlobHeaderSize, jpeg.constData(), length);
    blob.SetBlob(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return blob;
}

bool ReadThumbBlob(const libqz::qzValue& blob, QByteArray& jpeg, QSize* headerSize)
{
    const uint8_t* p = blob.GetBlob();
    const uint32_t size = blob.GetSize();
    if (!p || size < kThumbBlobHeaderSize || GetLe(p, 4) != kThumbBlobFormatJpeg) return false;
    const uint32_t length = GetLe(p + 4, 4);
    // Subtracting cannot wrap, as the size was checked above; adding the header size to an
    // untrusted length could. Bytes after the JPEG are tolerated.
    if (length > size - kThumbBlobHeaderSize) return false;
    jpeg = QByteArray(reinterpret_cast<const char*>(p + kThumbBlobHeaderSize), static_cast<qsizetype>(length));
    if (headerSize) *headerSize = QSize(static_cast<int>(GetLe(p + 8, 2)), static_cast<int>(GetLe(p + 10, 2)));
    return true;
}

}  // namespace twk::util
