#pragma once
// Pictures from files that come from anywhere: Qt's image readers under a size and allocation limit,
// decoded near the size they are needed at, and JPEG encoding. Usable on any thread (QImage only).

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::image {

// The most pixels a picture may declare before it is refused unread.
inline constexpr int64_t kMaxPixels = int64_t{16384} * 16384;
// What one decode may allocate, in megabytes (Qt's reader refuses a bigger buffer).
inline constexpr int kAllocationLimitMb = 1024;

// The reader format of a path's extension (lower case, without the point: "jpg", "png"), or empty
// when the path has none or no installed reader takes it.
std::string FormatForExtension(std::u16string_view path);

// The size the picture at path declares in its header, without decoding it; invalid when the file
// cannot be read or its format declares no size.
QSize DeclaredSize(const std::u16string& path, const std::string& format);

// Reads the picture at path with the given reader format (empty: guessed from the content) so that
// its size is at least `atLeast` where the picture is that large: a reader that can scale while
// decoding (JPEG) decodes at a reduced size no smaller than that, others decode whole. A picture
// declaring more than kMaxPixels, or needing more than the allocation limit, gives a null image.
// `fullSize`, when given, receives the size the file declares (invalid when unknown).
QImage ReadNear(const std::u16string& path, const std::string& format, QSize atLeast, QSize* fullSize = nullptr);

// The same from bytes in memory.
QImage ReadNear(const QByteArray& bytes, const std::string& format, QSize atLeast, QSize* fullSize = nullptr);

// The picture resampled to exactly `size` with smooth filtering (no aspect kept).
QImage Resample(const QImage& image, QSize size);

// The picture as a JPEG file's bytes at the given quality (0-100); empty when encoding failed.
QByteArray EncodeJpeg(const QImage& image, int quality = 85);

}  // namespace platform::image
