#include "platform/image/image_kit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QImage>

#include "platform/text/utf.h"
#include "support/test_util.h"

namespace {

namespace img = platform::image;
using ImageKitTest = twk_test::TempDirTest;

TEST(ImageKit, FormatsComeFromTheExtension)
{
    const struct {
        const char16_t* path;
        const char* format;
    } cases[] = {
        {u"/a/b.jpg", "jpg"},
        {u"/a/b.JPEG", "jpeg"},
        {u"b.Png", "png"},
        {u"/a/b.bmp", "bmp"},
        {u"/a/b", ""},
        {u"/a.d/b", ""},
        {u"/a/b.xyz", ""},
        {u"/a/b.", ""},
        {u"/a/b.jp\u00e9", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(img::FormatForExtension(c.path), c.format) << platform::Utf16ToUtf8(c.path);
}

TEST_F(ImageKitTest, JpegDecodesNearTheAskedSizeOthersWhole)
{
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const auto jpg = dir() / "p.jpg";
    const auto png = dir() / "p.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(jpg.string()), "JPG"));
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string()), "PNG"));

    QSize full;
    const QImage near = img::ReadNear(platform::Utf8ToUtf16(jpg.string()), "jpg", QSize(240, 180), &full);
    EXPECT_EQ(full, QSize(1600, 1200));
    EXPECT_GE(near.width(), 240);
    EXPECT_GE(near.height(), 180);
    EXPECT_LT(near.width(), 1600) << "decoded reduced";
    EXPECT_EQ(img::DeclaredSize(platform::Utf8ToUtf16(png.string()), "png"), QSize(1600, 1200));
    EXPECT_EQ(img::ReadNear(platform::Utf8ToUtf16(png.string()), "png", QSize()).size(), QSize(1600, 1200));

    // A FIFO is never opened (nothing would ever write to it), a folder is no picture.
    const auto fifo = dir() / "f.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(img::ReadNear(platform::Utf8ToUtf16(fifo.string()), "png", QSize()).isNull());
    EXPECT_TRUE(img::ReadNear(platform::Utf8ToUtf16(dir().string()), "png", QSize()).isNull());

    const QByteArray encoded = img::EncodeJpeg(near);
    ASSERT_FALSE(encoded.isEmpty());
    EXPECT_EQ(QImage::fromData(encoded, "JPG").size(), near.size());
}

// A flat grey JPEG written by hand: a frame header declaring width x height with three components
// sampled alike, Huffman tables in which the one code 0 means "no change" and "end of block", and
// the first `scanBytes` bytes of a scan (zero bits: every block the same). Baseline pictures are
// decoded row by row; a progressive one begins with a scan of the DC values alone, so its decoder
// keeps every coefficient of the picture until the last scan.
std::string FlatJpeg(bool progressive, int width, int height, size_t scanBytes)
{
    const auto segment = [](int marker, const std::string& body) {
        const size_t length = body.size() + 2;
        return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} +
               body;
    };
    std::string out = "\xFF\xD8";
    out += segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
    std::string frame = {8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF), static_cast<char>(width >> 8),
                         static_cast<char>(width & 0xFF), 3};
    for (char id = 1; id <= 3; ++id) frame += std::string{id, 0x11, 0};
    out += segment(progressive ? 0xC2 : 0xC0, frame);
    std::string oneCode(16, '\0');
    oneCode[0] = 1;
    out += segment(0xC4, std::string(1, '\x00') + oneCode + std::string(1, '\0'));  // DC: category 0
    out += segment(0xC4, std::string(1, '\x10') + oneCode + std::string(1, '\0'));  // AC: end of block
    std::string scan = {3, 1, 0, 2, 0, 3, 0, 0, static_cast<char>(progressive ? 0 : 63), 0};
    out += segment(0xDA, scan);
    out += std::string(scanBytes, '\0');
    out += "\xFF\xD9";
    return out;
}

TEST_F(ImageKitTest, ADecodeThatWouldNeedMoreThanTheLimitIsRefusedBeforeDecoding)
{
    const auto path = [this](const char* name, const std::string& bytes) {
        return platform::Utf8ToUtf16(WriteFile(name, bytes).string());
    };
    // 16384 x 16384, the largest picture taken, in 6 KB. Decoded row by row at an eighth of its
    // size it needs little; progressive, its decoder would hold 1.5 GB before the first row.
    const std::string baseline = FlatJpeg(false, 16384, 16384, 6000);
    const std::string progressive = FlatJpeg(true, 16384, 16384, 6000);
    ASSERT_LT(progressive.size(), 6200u);
    QSize full;
    const QImage rows = img::ReadNear(path("rows.jpg", baseline), "jpg", QSize(240, 240), &full);
    EXPECT_EQ(full, QSize(16384, 16384));
    EXPECT_FALSE(rows.isNull());
    EXPECT_LE(rows.width(), 16384 / 4) << "decoded reduced";
    EXPECT_TRUE(img::ReadNear(path("whole.jpg", progressive), "jpg", QSize(240, 240), &full).isNull());
    EXPECT_EQ(full, QSize(16384, 16384));
    EXPECT_TRUE(img::ReadNear(QByteArray::fromStdString(progressive), "", QSize(240, 240)).isNull());
    // Progressive pictures whose coefficients fit are read as before.
    const QImage smaller = img::ReadNear(path("smaller.jpg", FlatJpeg(true, 4000, 3000, 6000)), "jpg", QSize(240, 240));
    EXPECT_FALSE(smaller.isNull());
}

TEST(ImageKit, BytesAreDecodedOnlyWithinTheGivenSize)
{
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    {
        QBuffer out(&jpeg);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.save(&out, "JPG"));
    }
    const struct {
        const char* what;
        QByteArray bytes;
        QSize most;
        QSize decoded;  // invalid: refused
    } cases[] = {
        {"within", jpeg, QSize(200, 100), QSize(200, 100)},
        {"wider than allowed", jpeg, QSize(199, 400), QSize()},
        {"higher than allowed", jpeg, QSize(400, 99), QSize()},
        {"a huge declared picture in a few bytes", QByteArray::fromStdString(FlatJpeg(true, 16384, 16384, 6000)),
         QSize(2048, 2048), QSize()},
        {"garbage", QByteArray("\xff\xd8 not a picture at all"), QSize(2048, 2048), QSize()},
        {"nothing", QByteArray(), QSize(2048, 2048), QSize()},
    };
    for (const auto& c : cases) {
        const QImage image = img::ReadWithin(c.bytes, "jpg", c.most);
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.decoded) << c.what;
    }
    // Qt's readers share one allocation limit: a larger picture still reads after those decodes.
    QImage large(3000, 1500, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    QByteArray largeJpeg;
    {
        QBuffer out(&largeJpeg);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.save(&out, "JPG"));
    }
    EXPECT_EQ(QImage::fromData(largeJpeg, "JPG").size(), QSize(3000, 1500));
}

}  // namespace
