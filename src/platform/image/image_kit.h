#pragma once
// Pictures from files that come from anywhere: Qt's image readers under a size and allocation limit,
// decoded near the size they are needed at, and JPEG encoding. Usable on any thread (QImage only).

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::image {

// The most pixels a picture may declare before it is refused unread.
inline constexpr int64_t kMaxPixels = int64_t{16384} * 16384;
// What one decode may take: the largest picture as 32-bit pixels. It counts the decoded picture
// and the decoder's buffers of the whole picture (a progressive JPEG keeps every coefficient until
// its last scan: 1.5 GB for a 6 KB file declaring 16384 x 16384), reckoned from the header before
// anything is decoded.
inline constexpr int64_t kDecodeLimitBytes = kMaxPixels * 4;
// The same for Qt's reader, in megabytes (it refuses a bigger picture buffer).
inline constexpr int kAllocationLimitMb = static_cast<int>(kDecodeLimitBytes >> 20);

// The reader format of a path's extension (lower case, without the point: "jpg", "png"), or empty
// when the path has none or no installed reader takes it.
std::string FormatForExtension(std::u16string_view path);

// The size the picture at path declares in its header, without decoding it; invalid when the file
// cannot be read or its format declares no size.
QSize DeclaredSize(const std::u16string& path, const std::string& format);

// How the picture at path is turned or mirrored to be shown upright (a camera's EXIF orientation);
// none when the file does not say or cannot be read.
QImageIOHandler::Transformations Orientation(const std::u16string& path, const std::string& format);

// The picture turned and mirrored as `transformation` says.
QImage Transformed(const QImage& image, QImageIOHandler::Transformations transformation);

// Reads the picture at path with the given reader format (empty: guessed from the content) so that
// its size is at least `atLeast` where the picture is that large: a reader that can scale while
// decoding (JPEG) decodes at a reduced size no smaller than that, others decode whole. A picture
// declaring more than kMaxPixels, or needing more than kDecodeLimitBytes, gives a null image. The
// picture comes as stored, whatever its orientation says.
// `fullSize`, when given, receives the size the file declares (invalid when unknown).
QImage ReadNear(const std::u16string& path, const std::string& format, QSize atLeast, QSize* fullSize = nullptr);

// The same from bytes in memory.
QImage ReadNear(const QByteArray& bytes, const std::string& format, QSize atLeast, QSize* fullSize = nullptr);

// The picture the bytes hold when their header declares a size within `most` on both sides; a null
// image for anything else (no declared size, larger, undecodable). The size is checked before
// anything is decoded, so small bytes that declare a huge picture cost nothing; the process-wide
// allocation limit of Qt's readers is left as it is.
QImage ReadWithin(const QByteArray& bytes, const std::string& format, QSize most);

// The picture resampled to exactly `size` with smooth filtering (no aspect kept).
QImage Resample(const QImage& image, QSize size);

// The picture as a JPEG file's bytes at the given quality (0-100); empty when encoding failed.
QByteArray EncodeJpeg(const QImage& image, int quality = 85);

}  // namespace platform::image
