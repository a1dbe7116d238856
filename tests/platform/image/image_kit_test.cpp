#include "platform/image/image_kit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
        {u"/a/b.jpg", "jpg"}, {u"/a/b.JPEG", "jpeg"}, {u"b.Png", "png"},    {u"/a/b.bmp", "bmp"},
        {u"/a/b", ""},        {u"/a.d/b", ""},        {u"/a/b.xyz", ""},    {u"/a/b.", ""},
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

}  // namespace
