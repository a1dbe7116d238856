#pragma once
// Device-independent bitmaps as image plug-ins return them, validated before a byte is read: the
// header size, dimensions within kMaxDibSide and kMaxDibPixels, plane count, bit count (1, 4, 8, 16,
// 24, 32, uncompressed), and that the colour table and every row lie inside the blocks.

#include "platform/image_plugin/susie_api.h"

#include <QImage>

#include <cstddef>

namespace platform::image_plugin {

inline constexpr int32_t kMaxDibSide = 65535;
inline constexpr uint64_t kMaxDibPixels = uint64_t(1) << 28;

// A null image when the bitmap is malformed; otherwise an RGB32 image, top row first. header gets
// the 40-byte header when not null.
QImage DibToImage(const void* info, size_t infoSize, const void* bits, size_t bitsSize,
                  SusieBitmapInfoHeader* header = nullptr);

}  // namespace platform::image_plugin
