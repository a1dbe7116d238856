/*
 * Builds small bitmaps in memory and checks the QImage that DibToImage makes of them. Info
 * supplies the header and colour table as one block, and each test writes the pixel bytes by hand,
 * every row padded to four bytes as the format demands. Sizes travel with the pointers, which is
 * how a block that is too short gets refused.
 */
#include "platform/image_plugin/dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace platform::image_plugin;

namespace {

// Palette entries follow the header as blue, green, red, zero: 0x112233 becomes 33 22 11 00. A
// clrUsed of 0 means the full table for the depth, 2 entries at 1 bit.
std::vector<uint8_t> Info(int32_t w, int32_t h, uint16_t bpp, std::vector<uint32_t> paletteRgb = {}, uint32_t clrUsed = 0)
{
    SusieBitmapInfoHeader hdr{};
    hdr.biSize = sizeof hdr;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = bpp;
    hdr.biClrUsed = clrUsed;
    std::vector<uint8_t> out(sizeof hdr);
    std::memcpy(out.data(), &hdr, sizeof hdr);
    for (uint32_t rgb : paletteRgb) {
        out.push_back(rgb & 0xFF);
        out.push_back((rgb >> 8) & 0xFF);
        out.push_back((rgb >> 16) & 0xFF);
        out.push_back(0);
    }
    return out;
}

}  // namespace

TEST(Dib, BitDepthsAndRowOrder)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> info, bits;
        QRgb topLeft, topRight;
    };
    // The high bits are the left pixel: 0x21 at 4 bits is index 2, then index 1. At 16 bits the
    // bytes 00 7C read as 0x7C00, red 31 of 31, hence 255.
    const Case cases[] = {
        // 1 bit, bottom-up: the second row in memory is the top row.
        {"1-bit", Info(2, 2, 1, {0x000000, 0xFFFFFF}), {0x00, 0, 0, 0, 0x40, 0, 0, 0}, qRgb(0, 0, 0), qRgb(255, 255, 255)},
        {"4-bit", Info(2, 1, 4, {0x000000, 0x112233, 0x445566}, 3), {0x21, 0, 0, 0}, qRgb(0x44, 0x55, 0x66), qRgb(0x11, 0x22, 0x33)},
        {"8-bit", Info(2, 1, 8, {0x0000FF, 0x00FF00}, 2), {1, 0, 0, 0}, qRgb(0, 255, 0), qRgb(0, 0, 255)},
        {"16-bit 5-5-5", Info(2, 1, 16), {0x00, 0x7C, 0x1F, 0x00}, qRgb(255, 0, 0), qRgb(0, 0, 255)},
        // 32 bit, top-down (negative height): the first row in memory is the top row.
        {"32-bit top-down", Info(2, -2, 32), {1, 2, 3, 0, 4, 5, 6, 0, 9, 9, 9, 0, 9, 9, 9, 0}, qRgb(3, 2, 1), qRgb(6, 5, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SusieBitmapInfoHeader h{};
        const QImage img = DibToImage(c.info.data(), c.info.size(), c.bits.data(), c.bits.size(), &h);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.pixel(0, 0), c.topLeft);
        EXPECT_EQ(img.pixel(img.width() - 1, 0), c.topRight);
        EXPECT_EQ(h.biSize, 40u);
    }
}

TEST(Dib, PaletteIndexBeyondTheTableIsBlackNotARead)
{
    // The single entry is white, so a black pixel cannot have come from falling back to entry 0.
    const auto info = Info(1, 1, 8, {0xFFFFFF}, 1);
    const uint8_t bits[4] = {200, 0, 0, 0};
    const QImage img = DibToImage(info.data(), info.size(), bits, sizeof bits);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
    // A table promised by biClrUsed but not in the block is refused.
    EXPECT_TRUE(DibToImage(info.data(), info.size() - 1, bits, sizeof bits).isNull());
    EXPECT_TRUE(DibToImage(nullptr, 0, bits, sizeof bits).isNull());
}
