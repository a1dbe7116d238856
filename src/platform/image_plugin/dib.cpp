/*
 * Turns an uncompressed device-independent bitmap held in two memory blocks into an RGB32 image.
 * The order of the checks matters: the header is copied and bounded first, then the colour table
 * and the rows are measured against the block sizes, and the pixel loop relies on those results
 * instead of checking each read. Every refusal gives a null image and leaves the caller's header
 * untouched.
 */
#include "platform/image_plugin/dib.h"

#include <cstdlib>
#include <cstring>

namespace platform::image_plugin {

QImage DibToImage(const void* info, size_t infoSize, const void* bits, size_t bitsSize, SusieBitmapInfoHeader* header)
{
    if (!info || !bits || infoSize < sizeof(SusieBitmapInfoHeader)) return {};
    SusieBitmapInfoHeader h;
    // Copied out because the block need not be aligned for the struct.
    std::memcpy(&h, info, sizeof h);
    if (h.biSize < sizeof h || h.biSize > infoSize) return {};
    if (h.biWidth <= 0 || h.biWidth > kMaxDibSide || h.biHeight == 0 || h.biHeight < -kMaxDibSide ||
        h.biHeight > kMaxDibSide || h.biPlanes != 1 || h.biCompression != SUSIE_BI_RGB)
        return {};
    const uint64_t width = static_cast<uint64_t>(h.biWidth);
    const bool topDown = h.biHeight < 0;
    const uint64_t height = topDown ? static_cast<uint64_t>(-static_cast<int64_t>(h.biHeight)) : static_cast<uint64_t>(h.biHeight);
    if (width * height > kMaxDibPixels) return {};
    const unsigned bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return {};

    uint64_t colours = 0;
    if (bpp <= 8) {
        // Zero means the full table, 16 entries at 4 bits; a larger count than that is refused.
        colours = h.biClrUsed ? h.biClrUsed : (uint64_t(1) << bpp);
        if (colours > (uint64_t(1) << bpp)) return {};
    }
    if (uint64_t(h.biSize) + colours * 4 > infoSize) return {};
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32
    // * 4 gives 16 bytes.
    const uint64_t stride = (width * bpp + 31) / 32 * 4;
    if (stride * height > bitsSize) return {};

    const auto* palette = reinterpret_cast<const SusieRgbQuad*>(static_cast<const uint8_t*>(info) + h.biSize);
    const auto* src = static_cast<const uint8_t*>(bits);
    QImage img(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (img.isNull()) return {};
    for (uint64_t y = 0; y < height; ++y) {
        // In a bottom-up bitmap of 10 rows, image row 0 comes from stored row 9.
        const uint8_t* row = src + stride * (topDown ? y : height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
        for (uint64_t x = 0; x < width; ++x) {
            QRgb px = 0;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const uint64_t bit = x * bpp;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 gives bit 12, so
                // byte 1 with a shift of 0, its low half.
                const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // An index past a shortened table keeps 0, which shows as black, instead of
                // reading beyond the table.
                if (index < colours) px = qRgb(palette[index].rgbRed, palette[index].rgbGreen, palette[index].rgbBlue);
                break;
            }
            case 16: {
                const unsigned v = row[x * 2] | (row[x * 2 + 1] << 8);  // 5-5-5
                px = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                break;
            }
            case 24: px = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
            case 32: px = qRgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]); break;
            }
            out[x] = px;
        }
    }
    if (header) *header = h;
    return img;
}

}  // namespace platform::image_plugin
