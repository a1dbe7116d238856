#include "platform/ui/gdi.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace platform::ui;

// The extent of the dark pixels of an image (text drawn black on white).
struct Ink {
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    bool any() const { return right >= 0; }
};

Ink InkOf(const QImage& img)
{
    Ink ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

QFont TestFont()
{
    QFont f;
    f.setPixelSize(16);
    return f;
}

QImage Draw(const QString& text, QRect rect, uint32_t format, int* height = nullptr)
{
    QImage img(300, 120, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(TestFont());
    p.setPen(Qt::black);
    const int h = DrawText(p, text, rect, format);
    if (height) *height = h;
    return img;
}

TEST(DrawText, LaysOutByTheFormatBits)
{
    const QRect box(20, 10, 200, 40);
    const int centre = box.left() + box.width() / 2;
    QRect measured = box;
    const int lineHeight = MeasureText(TestFont(), "MMMM", measured, DT_SINGLELINE);
    ASSERT_GT(measured.width(), 20);
    EXPECT_EQ(lineHeight, measured.height());

    // Single line, left and vertically centred.
    Ink left = InkOf(Draw("MMMM", box, DT_SINGLELINE | DT_VCENTER));
    ASSERT_TRUE(left.any());
    EXPECT_LE(left.left, box.left() + 3);
    EXPECT_LE(left.right, box.left() + measured.width() + 1);
    EXPECT_NEAR((left.top + left.bottom) / 2.0, box.top() + box.height() / 2.0, 4);

    // Centred.
    Ink centred = InkOf(Draw("MMMM", box, DT_SINGLELINE | DT_CENTER));
    EXPECT_NEAR((centred.left + centred.right) / 2.0, centre, 2);
    // Right.
    Ink right = InkOf(Draw("MMMM", box, DT_SINGLELINE | DT_RIGHT));
    EXPECT_GE(right.right, box.right() - 3);

    // End ellipsis: the line is cut to the rectangle by the layout itself (clipping is off).
    const QString longText = "MMMMMMMMMMMMMMMMMMMMMMMM";
    const QRect narrow(20, 10, 100, 40);
    Ink overflow = InkOf(Draw(longText, narrow, DT_SINGLELINE | DT_NOCLIP));
    EXPECT_GT(overflow.right, narrow.right() + 20);
    Ink cut = InkOf(Draw(longText, narrow, DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS));
    ASSERT_TRUE(cut.any());
    EXPECT_LE(cut.right, narrow.right());

    // Word break: two words per line give two lines; the height says so.
    QRect twoWords(0, 0, 1000, 0);
    MeasureText(TestFont(), "MM MM", twoWords, DT_SINGLELINE);
    const QRect wrapBox(20, 10, twoWords.width() + 4, 100);
    int height = 0;
    Ink wrapped = InkOf(Draw("MM MM MM MM", wrapBox, DT_WORDBREAK, &height));
    EXPECT_EQ(height, 2 * lineHeight);
    EXPECT_GT(wrapped.bottom, wrapBox.top() + lineHeight);  // ink on the second line
    EXPECT_LE(wrapped.right, wrapBox.right());
    QRect calc = wrapBox;
    EXPECT_EQ(MeasureText(TestFont(), "MM MM MM MM", calc, DT_WORDBREAK), 2 * lineHeight);
    EXPECT_EQ(calc.height(), 2 * lineHeight);

    // Word break with word ellipsis: a word longer than the line is cut, not left to overflow.
    const QRect tight(20, 10, 60, 100);
    Ink longWord = InkOf(Draw("MMMMMMMMMMMM MM", tight, DT_WORDBREAK | DT_NOCLIP));
    EXPECT_GT(longWord.right, tight.right() + 10);
    Ink cutWord = InkOf(Draw("MMMMMMMMMMMM MM", tight, DT_WORDBREAK | DT_NOCLIP | DT_WORD_ELLIPSIS));
    ASSERT_TRUE(cutWord.any());
    EXPECT_LE(cutWord.right, tight.right());
    EXPECT_GT(cutWord.bottom, tight.top() + lineHeight);  // the next word still has its line
    // An end ellipsis leaves a long word in the middle alone (only clipping would cut it).
    Ink middleWord = InkOf(Draw("MMMMMMMMMMMM MM", tight, DT_WORDBREAK | DT_NOCLIP | DT_END_ELLIPSIS));
    EXPECT_GT(middleWord.right, tight.right() + 10);

    // Text taller than the rectangle: with an ellipsis nothing is drawn below the last whole line.
    const QRect oneLine(20, 10, wrapBox.width(), lineHeight + lineHeight / 2);
    Ink ended = InkOf(Draw("MM MM MM MM MM MM", oneLine, DT_WORDBREAK | DT_NOCLIP | DT_END_ELLIPSIS));
    EXPECT_LT(ended.bottom, oneLine.top() + lineHeight);
    EXPECT_LE(ended.right, oneLine.right());

    // Prefix characters: "&&" draws one ampersand, a lone "&" nothing.
    QRect a(0, 0, 1000, 0), b(0, 0, 1000, 0);
    MeasureText(TestFont(), "&M", a, DT_SINGLELINE);
    MeasureText(TestFont(), "M", b, DT_SINGLELINE);
    EXPECT_EQ(a.width(), b.width());
    MeasureText(TestFont(), "&M", a, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_GT(a.width(), b.width());
}

TEST(DrawText, Frames)
{
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Draw3dRect(p, QRect(2, 2, 10, 6), Qt::red, Qt::blue);
    p.end();
    EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::red));    // top-left
    EXPECT_EQ(img.pixelColor(10, 2), QColor(Qt::red));   // top edge
    EXPECT_EQ(img.pixelColor(11, 2), QColor(Qt::blue));  // top-right belongs to the right edge
    EXPECT_EQ(img.pixelColor(2, 7), QColor(Qt::blue));   // bottom-left belongs to the bottom edge
    EXPECT_EQ(img.pixelColor(11, 7), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));  // inside untouched
    EXPECT_EQ(img.pixelColor(12, 2), QColor(Qt::white));
}

}  // namespace
