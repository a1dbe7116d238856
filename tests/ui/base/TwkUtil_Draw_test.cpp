/*
 * Checks label, filter-button and gradient drawing by painting into an offscreen image and reading
 * pixels back. Labels and buttons take two steps: measuring settles the rectangle and the
 * single-line flag, and drawing then relies on both, so the same painter and font have to serve
 * for the two. Button colours come from a theme store that is read through an adapter. Text is
 * drawn in blue, which lets the tests find it on the fills they use.
 */
#include "ui/base/TwkUtil_Draw.h"

#include "libqz_ui/qzUiHelpers.h"
#include "core/sys/TwkThemeServer.h"
#include "ui/base/TwkUtil_ThemeUi.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace twk::util;

namespace {

// The colours are all different, so a single pixel tells which theme entry or which part of a
// drawing produced it.
constexpr COLORREF kRed = MakeColor(255, 0, 0);
constexpr COLORREF kYellow = MakeColor(255, 255, 0);
constexpr COLORREF kBlue = MakeColor(0, 0, 255);
constexpr COLORREF kGreen = MakeColor(0, 160, 0);
constexpr COLORREF kGrey = MakeColor(90, 90, 90);
constexpr COLORREF kPurple = MakeColor(200, 0, 200);
constexpr COLORREF kWhite = MakeColor(255, 255, 255);

// Rebuilds the pixel with MakeColor, so that it can be compared directly with the constants above
// and QRgb's alpha plays no part.
COLORREF At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return MakeColor(static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)), static_cast<uint8_t>(qBlue(p)));
}

// The bounding box of the pixels that look like blue text (blue strong, red weak).
QRect BlueInk(const QImage& image)
{
    // Starts as a null rectangle, which a union ignores. An image without blue text therefore
    // returns an empty one, and callers check for that first.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The limits leave out the other colours used here: purple fails with its red of 200,
            // grey with its blue of 90, white and yellow with their red of 255.
            if (qBlue(p) > 128 && qRed(p) < 128 && qGreen(p) < 128) ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

// A white offscreen image with a painter in a fixed Latin font.
class Canvas : public ::testing::Test {
protected:
    Canvas() : image(240, 120, QImage::Format_RGB32)
    {
        // A new QImage holds undefined pixels, so it has to be filled before any of them is
        // compared.
        image.fill(Qt::white);
        painter.begin(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        // Set in pixels and not in points, so the text size does not depend on the resolution of
        // the image.
        font.setPixelSize(14);
        painter.setFont(font);
    }
    ~Canvas() override { painter.end(); }
    QFontMetrics Metrics() const { return painter.fontMetrics(); }

    // Declared before the painter, which draws on it and so has to be destroyed first.
    QImage image;
    QPainter painter;
};

TEST_F(Canvas, LabelMeasuresOnOneLineWhenTheTextFitsAndGrowsByThree)
{
    // The single-line flag starts out wrong on purpose, here and in the next test, so that a pass
    // proves that measuring set it.
    TwkLabelBox box{&painter, QRect(20, 30, 200, 16), u"Tag word", false};
    MeasureLabel(box);
    const QSize text = Metrics().size(Qt::TextSingleLine, QStringLiteral("Tag word"));
    EXPECT_TRUE(box.singleLine);
    // Only the top left corner comes from the given box; the size is that of the text. Three
    // pixels on each side turn (20, 30) into (17, 27) and add 6 to the width and the height.
    EXPECT_EQ(box.rect, QRect(17, 27, text.width() + 6, text.height() + 6));
}

TEST_F(Canvas, LabelWiderThanItsBoxBreaksOnlyAtLineBreaks)
{
    struct Case {
        const char16_t* text;
        int lines;
    };
    const Case cases[] = {{u"a rather long tag word", 1}, {u"first\nsecond line", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // The box is just 30 pixels wide, too narrow for either text, which forces the mode with
        // several lines.
        TwkLabelBox box{&painter, QRect(10, 10, 30, 16), c.text, true};
        MeasureLabel(box);
        EXPECT_FALSE(box.singleLine);
        EXPECT_EQ(box.rect.topLeft(), QPoint(7, 7));
        // No word wrap: as wide as the widest line, even beyond the box.
        const QString text = QString::fromStdU16String(c.text);
        int widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            widest = std::max(widest, Metrics().size(Qt::TextSingleLine, line).width());
        EXPECT_EQ(box.rect.width(), widest + 6);
        // The two limits pin down the number of lines and leave room for leading. Two lines need
        // at least two font heights plus 6, and less than three plus 6.
        EXPECT_GE(box.rect.height(), c.lines * Metrics().height() + 6);
        EXPECT_LT(box.rect.height(), (c.lines + 1) * Metrics().height() + 6);
    }
}

TEST_F(Canvas, LabelBoxIsDrawnInItsColoursWithTheTextInside)
{
    // The three colours are those of the text, the fill and the outline, in that order.
    TwkLabelBox box{&painter, QRect(40, 40, 200, 16), u"Tag", true, kBlue, kYellow, kRed};
    MeasureLabel(box);
    painter.setPen(Qt::black);
    DrawLabel(box);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::black));  // pen put back
    const QRect r = box.rect;
    // The edges are probed at their middle, because the corners are rounded and show the
    // background.
    const int midX = r.x() + r.width() / 2;
    const int midY = r.y() + r.height() / 2;
    // The outline covers the rectangle up to, not including, its right and bottom edges.
    EXPECT_EQ(At(image, midX, r.y()), kRed);
    EXPECT_EQ(At(image, midX, r.y() + r.height() - 1), kRed);
    EXPECT_EQ(At(image, r.x(), midY), kRed);
    EXPECT_EQ(At(image, r.x() + r.width() - 1, midY), kRed);
    EXPECT_EQ(At(image, midX, r.y() + r.height()), kWhite);
    EXPECT_EQ(At(image, r.x() + r.width(), midY), kWhite);
    EXPECT_EQ(At(image, r.x(), r.y()), kWhite);  // rounded corner
    EXPECT_EQ(At(image, r.x() + 1, midY), kYellow);
    const QRect ink = BlueInk(image);
    ASSERT_FALSE(ink.isEmpty());
    // The text has to stay inside the outline, which is one pixel wide.
    EXPECT_TRUE(r.adjusted(1, 1, -1, -1).contains(ink)) << ink.x() << "," << ink.y();
}

TEST_F(Canvas, JapaneseLabelInTheWindowsFaceMeasuresAndDrawsRealGlyphs)
{
    // Has to run before the font is used, so that the Windows face name leads to an installed
    // Japanese font. QFontInfo then reports the family really used and not the one asked for.
    libqz::qzRegisterFontSubstitutions();
    QFont font(QStringLiteral(u"ＭＳ Ｐゴシック"));
    font.setPixelSize(16);
    painter.setFont(font);
    const QString family = QFontInfo(painter.font()).family();
    EXPECT_TRUE(family.contains(QStringLiteral("IPA")) || family.contains(QStringLiteral("CJK"))) << family.toStdString();

    TwkLabelBox box{&painter, QRect(20, 20, 200, 20), u"写真", true, kBlue, kWhite, kRed};
    MeasureLabel(box);
    EXPECT_TRUE(box.singleLine);
    // At 16 pixels a full-width character should take at least 14, so two of them and the margins
    // of 3 on both sides make 34 or more.
    EXPECT_GE(box.rect.width(), 2 * 14 + 6);  // two full-width characters
    DrawLabel(box);
    const QRect ink = BlueInk(image);
    ASSERT_FALSE(ink.isEmpty());
    // One character of 16 pixels could not reach this width, so both must have been painted.
    EXPECT_GE(ink.width(), 20);
    EXPECT_TRUE(box.rect.contains(ink));
}

TEST_F(Canvas, SingleLineTextIsCentredElseDrawnFromTheTopLeft)
{
    const QRect big(20, 10, 200, 100);
    for (bool single : {true, false}) {
        SCOPED_TRACE(single);
        image.fill(Qt::white);
        // The box is not measured first. In a rectangle much larger than the text, the single-line
        // flag alone decides where the text goes.
        DrawLabel(TwkLabelBox{&painter, big, u"XX", single, kBlue, kWhite, kRed});
        const QRect ink = BlueInk(image);
        ASSERT_FALSE(ink.isEmpty());
        if (single) {
            // The tolerance is needed because the line as a whole is centred, and the ink of the
            // letters does not fill it evenly.
            EXPECT_NEAR(ink.center().x(), big.center().x(), 3);
            EXPECT_NEAR(ink.center().y(), big.center().y(), 4);
        } else {
            EXPECT_LT(ink.x() - big.x(), 4);
            EXPECT_LT(ink.y() - big.y(), Metrics().height());
        }
    }
}

// Kind 0 makes a fixed entry, which also takes the "system." colours; the tests use kind 1 for an
// ordinary one.
twk::TwkFilterItem Filter(const char16_t* name, const char16_t* theme, int32_t kind)
{
    twk::TwkFilterItem filter;
    filter.name = name;
    filter.theme = theme;
    filter.kind = kind;
    return filter;
}

TEST_F(Canvas, FilterButtonColoursFollowItsThemeKindAndState)
{
    using twk::TwkThemeEntry;
    twk::TwkThemeServer store(twk::TwkAppFolders{});
    // Made before the entries are set and still expected to deliver them, so it reads the store
    // through the pointer at drawing time.
    const TwkStoreLabelTheme themes(&store);
    // In each entry the first colour is for the text and the second for the fill. The "frame."
    // entry gives the outline with its second colour.
    store.SetEntry({u"filter.item", kBlue, kWhite, 0, TwkThemeEntry::Replace});
    store.SetEntry({u"frame.filter.item", 0, kGrey, 0, TwkThemeEntry::Replace});
    store.SetEntry({u"system.filter", kBlue, kYellow, 0, TwkThemeEntry::Replace});  // nearest of system.filter.item
    store.SetEntry({u"hover.filter.item", kBlue, kGreen, 0, TwkThemeEntry::Replace});
    store.SetEntry({u"select.filter.item", kRed, kPurple, 0, TwkThemeEntry::Replace});
    store.SetEntry({u"filter.red", kBlue, kRed, 0, TwkThemeEntry::Replace});

    struct Case {
        twk::TwkFilterItem filter;
        uint32_t state;
        COLORREF back, frame;
        bool selectionBox;
    };
    // A layer on top replaces fill and outline together: hovering turns white with a grey outline
    // into green for both. Being selected leaves the button's colours alone and adds a box around
    // it. The last row is hovered too but stays red, because the store has a hover entry for
    // "filter.item" and none for "filter.red".
    const Case cases[] = {
        {Filter(u"Photos", u"", 1), 0, kWhite, kGrey, false},
        {Filter(u"新規", u"", 0), 0, kYellow, kYellow, false},  // fixed entry: "system." on top
        {Filter(u"Photos", u"", 1), TwkFilterLayout::kHovered, kGreen, kGreen, false},
        {Filter(u"新規", u"", 0), TwkFilterLayout::kHovered, kGreen, kGreen, false},  // hover after system
        {Filter(u"Photos", u"", 1), TwkFilterLayout::kSelected, kWhite, kGrey, true},
        {Filter(u"Photos", u"", 1), TwkFilterLayout::kSelectedToo, kWhite, kGrey, true},
        {Filter(u"Photos", u"filter.red", 1), TwkFilterLayout::kHovered, kRed, kRed, false},  // own theme
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        image.fill(Qt::white);
        TwkFilterLayout layout;
        MeasureFilterItem(c.filter, QRect(40, 40, 150, 20), painter, layout);
        EXPECT_TRUE(layout.singleLine);
        // The caller fills in the state between measuring and drawing.
        layout.state = c.state;
        DrawFilterItem(c.filter, layout, painter, themes);

        const QRect r = layout.rect;
        // The selection box reaches 2 pixels beyond the button on each side. From the top down
        // come its outline, one row of its fill, and then the button's own outline.
        const QRect outer = r.adjusted(-2, -2, 2, 2);
        const int midX = r.x() + r.width() / 2;
        EXPECT_EQ(At(image, midX, r.y()), c.frame);
        EXPECT_EQ(At(image, r.x() + 1, r.y() + r.height() / 2), c.back);
        EXPECT_EQ(At(image, midX, outer.y()), c.selectionBox ? kRed : kWhite);         // selection: fore pen
        EXPECT_EQ(At(image, midX, outer.y() + 1), c.selectionBox ? kPurple : kWhite);  // and back brush
        // This row lies just below the selection box and must be untouched in both cases.
        EXPECT_EQ(At(image, midX, outer.y() + outer.height()), kWhite);
        const QRect ink = BlueInk(image);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(r.contains(ink));
    }
}

TEST_F(Canvas, FilterButtonWithoutThemesIsBlack)
{
    const twk::TwkFilterItem filter = Filter(u"x", u"", 0);
    TwkFilterLayout layout;
    MeasureFilterItem(filter, QRect(40, 40, 150, 20), painter, layout);
    // Selected, so that the colours of the selection box are also looked up without a store.
    layout.state = TwkFilterLayout::kSelected;
    DrawFilterItem(filter, layout, painter, TwkStoreLabelTheme(nullptr));
    EXPECT_EQ(At(image, layout.rect.x() + 1, layout.rect.y() + layout.rect.height() / 2), 0u);
}

TEST_F(Canvas, GradientRunsFromLightGreyAtTheTopToDarkerGreyAtTheBottom)
{
    // The arguments are x, y, width and height, so the fill covers columns 10 to 59 and rows 20 to
    // 79. The three white pixels below lie just outside it.
    GradientFillRect(10, 20, 50, 60, painter);
    painter.end();
    EXPECT_EQ(At(image, 9, 50), kWhite);
    EXPECT_EQ(At(image, 30, 19), kWhite);
    EXPECT_EQ(At(image, 30, 80), kWhite);
    EXPECT_NEAR(qRed(image.pixel(30, 20)), 227, 2);
    EXPECT_NEAR(qRed(image.pixel(59, 79)), 181, 2);
    // One more than any channel can hold, so the first row always passes.
    int previous = 256;
    for (int y = 20; y < 80; ++y) {
        const QRgb p = image.pixel(30, y);
        EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << y;  // grey
        EXPECT_LE(qRed(p), previous) << y;
        previous = qRed(p);
    }
    // Begun again because the destructor of the fixture ends the painter and expects it to be
    // active.
    painter.begin(&image);
}

TEST(TwkUtilDraw, LineHeightIsTheFontHeightPlusItsLeading)
{
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(30);
    const QFontMetrics metrics(small);
    // Line spacing is the height plus the leading, and a font with negative leading would make it
    // smaller than the height. The larger of the two is expected.
    EXPECT_EQ(GetFontLineHeight(small), std::max(metrics.lineSpacing(), metrics.height()));
    EXPECT_GT(GetFontLineHeight(large), GetFontLineHeight(small) + 15);
}

}  // namespace
