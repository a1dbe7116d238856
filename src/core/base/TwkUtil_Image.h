#pragma once
// Image helpers shared by the thumbnail job, the views and the viewers: the reader format of a
// file's extension, fitting a size into a box, a bitmap resampled into a JPEG file, and the stored
// thumbnail blob.
//
// Thumbnail blob (little-endian): format (4 bytes, 1 = a JPEG follows), the JPEG's byte length (4),
// width (2), height (2), reserved 0 (4), then the JPEG file's bytes. Readers take the picture's real
// size from the decoded JPEG, not from the header.

#include "libqz/qzValue.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <string>
#include <string_view>

namespace twk::util {

inline constexpr uint32_t kThumbBlobFormatJpeg = 1;
inline constexpr uint32_t kThumbBlobHeaderSize = 16;

// The image reader's format for the path's extension ("jpg", "png"...); empty (no format) when the
// path has no extension or no reader takes it.
std::string GetImageTypeFromExtension(std::u16string_view path);

// Shrinks (w, h) to fit maxW x maxH keeping the shape: each factor in single precision, each
// product in double, truncated. A size that fits is left alone; nothing is ever enlarged.
void FitSizeInBox(int32_t& h, int32_t& w, int32_t maxW, int32_t maxH);

// Loads the bitmap file source, fits it into the box, resamples it when the size changed and saves
// it as a JPEG file at target. False when the source cannot be read (or declares too large a
// picture) or the JPEG cannot be written.
bool ResampleToJpeg(const std::u16string& target, const std::u16string& source, int32_t maxW, int32_t maxH);

// The thumbnail picture a JPEG file carries in its EXIF block (the JPEG bytes), or empty when it
// has none or the block does not hold it whole.
QByteArray ReadExifThumbnail(const std::u16string& path);

// The blob of a JPEG with the header's width and height.
libqz::qzValue MakeThumbBlob(const QByteArray& jpeg, uint16_t width, uint16_t height);
// The JPEG bytes and header size of a blob; false when the value is no blob of format 1 or its
// length field does not fit the blob.
bool ReadThumbBlob(const libqz::qzValue& blob, QByteArray& jpeg, QSize* headerSize = nullptr);

}  // namespace twk::util
