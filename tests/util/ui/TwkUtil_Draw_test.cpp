/*
 * Draws labels, filter buttons and a gradient into a small offscreen image, then checks the
 * measured rectangles and reads pixels back. Where an item is both measured and drawn, the Measure
 * call comes first, because it fills in the rectangle and single-line flag that the Draw call
 * paints from. The Canvas tests share one image and one open painter for all their steps.
 * FakeTheme supplies colours to DrawFilterItem and records the lookups in order, so the tests can
 * check the sequence of names as well as the pixels.
 */
#include "util/ui/TwkUtil_Draw.h"

#include "platform/ui/qzUiHelpers.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace twk::util;

namespace {

// Of these colours only kBlue passes the test in BlueInk: purple (200, 0, 200) and white fail on
// red, grey (90, 90, 90) fails on blue. Text whose position is checked is therefore drawn in
// kBlue, and boxes and outlines in the others.
constexpr COLORREF kRed = MakeColor(255, 0, 0);
constexpr COLORREF kYellow = MakeColor(255, 255, 0);
constexpr COLORREF kBlue = MakeColor(0, 0, 255);
constexpr COLORREF kGreen = MakeColor(0, 160, 0);
constexpr COLORREF kGrey = MakeColor(90, 90, 90);
constexpr COLORREF kPurple = MakeColor(200, 0, 200);
constexpr COLORREF kWhite = MakeColor(255, 255, 255);

// Goes through the separate channels, so the result compares with the constants above however the
// two colour types pack their bytes.
COLORREF At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return MakeColor(static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)), static_cast<uint8_t>(qBlue(p)));
}

// The bounding box of the pixels that look like blue text (blue strong, red weak).
QRect BlueInk(const QImage& image)
{
    // A default QRect is null and uniting it with a pixel gives just that pixel, so the box starts
    // at the first hit. Without ink it stays empty, which the callers rule out before they use it.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The limits drop faint anti-aliased edges: blue covering half of a white pixel gives
            // about (128, 128, 255), which is not counted.
            if (qBlue(p) > 128 && qRed(p) < 128 && qGreen(p) < 128) ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

// A white offscreen image with a painter in a fixed Latin font.
class Canvas : public ::testing::Test {
protected:
    Canvas() : image(240, 120, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        painter.begin(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels keeps the metrics independent of the screen's resolution.
        font.setPixelSize(14);
        painter.setFont(font);
    }
    ~Canvas() override { painter.end(); }
    QFontMetrics Metrics() const { return painter.fontMetrics(); }

    // Declared before the painter and so destroyed after it; a painter must not outlive the device
    // it draws on.
    QImage image;
    QPainter painter;
};

TEST_F(Canvas, LabelMeasuresOnOneLineWhenTheTextFitsAndGrowsByThree)
{
    // The flag starts as false, so the true expected below must come from MeasureLabel.
    TwkLabelBox box{&painter, QRect(20, 30, 200, 16), u"Tag word", false};
    MeasureLabel(box);
    const QSize text = Metrics().size(Qt::TextSingleLine, QStringLiteral("Tag word"));
    EXPECT_TRUE(box.singleLine);
    // Three pixels are added on each side: 20 - 3 = 17, 30 - 3 = 27, and 6 on the width and
    // height. The 200 pixel width passed in shrinks to that of the text.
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
        // Only 30 pixels wide, less than either text needs, and the flag starts as true so that a
        // change to false shows.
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
        // The height must lie between that of the expected lines and one line more, so an extra
        // wrapped line would fail the upper bound.
        EXPECT_GE(box.rect.height(), c.lines * Metrics().height() + 6);
        EXPECT_LT(box.rect.height(), (c.lines + 1) * Metrics().height() + 6);
    }
}

TEST_F(Canvas, LabelBoxIsDrawnInItsColoursWithTheTextInside)
{
    TwkLabelBox box{&painter, QRect(40, 40, 200, 16), u"Tag", true, kBlue, kYellow, kRed};
    MeasureLabel(box);
    // Differs from the label's own colours, so a pen left behind by DrawLabel would be noticed.
    painter.setPen(Qt::black);
    DrawLabel(box);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::black));  // pen put back
    const QRect r = box.rect;
    const int midX = r.x() + r.width() / 2;
    const int midY = r.y() + r.height() / 2;
    // The outline covers the rectangle up to, not including, its right and bottom edges.
    EXPECT_EQ(At(image, midX, r.y()), kRed);
    // y + height - 1 is the last row inside the rectangle; y + height, checked below, is the first
    // one outside.
    EXPECT_EQ(At(image, midX, r.y() + r.height() - 1), kRed);
    EXPECT_EQ(At(image, r.x(), midY), kRed);
    EXPECT_EQ(At(image, r.x() + r.width() - 1, midY), kRed);
    EXPECT_EQ(At(image, midX, r.y() + r.height()), kWhite);
    EXPECT_EQ(At(image, r.x() + r.width(), midY), kWhite);
    EXPECT_EQ(At(image, r.x(), r.y()), kWhite);  // rounded corner
    EXPECT_EQ(At(image, r.x() + 1, midY), kYellow);
    const QRect ink = BlueInk(image);
    ASSERT_FALSE(ink.isEmpty());
    // Taking one pixel off each side leaves out the outline, so the text may not touch it.
    EXPECT_TRUE(r.adjusted(1, 1, -1, -1).contains(ink)) << ink.x() << "," << ink.y();
}

TEST_F(Canvas, JapaneseLabelInTheWindowsFaceMeasuresAndDrawsRealGlyphs)
{
    // Has to run before the font is resolved. QFontInfo then reports the family really found
    // instead of the name asked for.
    libqz::qzRegisterFontSubstitutions();
    QFont font(QStringLiteral(u"ＭＳ Ｐゴシック"));
    font.setPixelSize(16);
    painter.setFont(font);
    const QString family = QFontInfo(painter.font()).family();
    EXPECT_TRUE(family.contains(QStringLiteral("IPA")) || family.contains(QStringLiteral("CJK"))) << family.toStdString();

    TwkLabelBox box{&painter, QRect(20, 20, 200, 20), u"写真", true, kBlue, kWhite, kRed};
    MeasureLabel(box);
    EXPECT_TRUE(box.singleLine);
    // At 16 pixels a full-width character is about 16 wide; 14 leaves some slack, giving a minimum
    // of 34 with the margins.
    EXPECT_GE(box.rect.width(), 2 * 14 + 6);  // two full-width characters
    DrawLabel(box);
    const QRect ink = BlueInk(image);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.width(), 20);
    EXPECT_TRUE(box.rect.contains(ink));
}

TEST_F(Canvas, SingleLineTextIsCentredElseDrawnFromTheTopLeft)
{
    // The rectangle is set by hand and MeasureLabel is left out, so the flag alone decides where
    // the text goes.
    const QRect big(20, 10, 200, 100);
    for (bool single : {true, false}) {
        SCOPED_TRACE(single);
        // Both rounds use the same image, and BlueInk scans all of it.
        image.fill(Qt::white);
        DrawLabel(TwkLabelBox{&painter, big, u"XX", single, kBlue, kWhite, kRed});
        const QRect ink = BlueInk(image);
        ASSERT_FALSE(ink.isEmpty());
        if (single) {
            EXPECT_NEAR(ink.center().x(), big.center().x(), 3);
            EXPECT_NEAR(ink.center().y(), big.center().y(), 4);
        } else {
            EXPECT_LT(ink.x() - big.x(), 4);
            // Ink starts somewhat below the top of its line, so the check only asks that it begins
            // within the first line's height.
            EXPECT_LT(ink.y() - big.y(), Metrics().height());
        }
    }
}

// A theme of whole entries: Resolve gives the entry of the name (black without one), ApplyNearest
// replaces the colours by the entry of the longest leading part that has one.
class FakeTheme : public TwkXLabelTheme {
public:
    std::map<std::u16string, TwkLabelColors> entries;
    // Mutable because both lookups are const and still have to record themselves.
    mutable std::vector<std::u16string> calls;

    TwkLabelColors Resolve(std::u16string_view name) const override
    {
        calls.push_back(u"resolve " + std::u16string(name));
        const auto it = entries.find(std::u16string(name));
        return it == entries.end() ? TwkLabelColors{} : it->second;
    }
    void ApplyNearest(TwkLabelColors& colors, std::u16string_view name) const override
    {
        calls.push_back(u"nearest " + std::u16string(name));
        std::u16string key(name);
        // Drops the last dotted part until an entry fits: "hover.filter.item", then
        // "hover.filter", then "hover". When nothing fits, the colours passed in stay as they
        // were.
        while (!key.empty()) {
            if (const auto it = entries.find(key); it != entries.end()) {
                colors = it->second;
                return;
            }
            const size_t dot = key.rfind(u'.');
            key.resize(dot == std::u16string::npos ? 0 : dot);
        }
    }
};

twk::TwkFilterItem Filter(const char16_t* name, const char16_t* theme, int32_t kind)
{
    twk::TwkFilterItem filter;
    filter.name = name;
    filter.theme = theme;
    filter.kind = kind;
    return filter;
}

TEST_F(Canvas, FilterButtonLooksUpItsThemeByKindAndState)
{
    struct Case {
        twk::TwkFilterItem filter;
        uint32_t state;
        std::vector<std::u16string> calls;
    };
    // An empty theme name falls back to filter.item, kind 0 adds the system lookup, and hovering
    // adds the hover lookup. In the last case the selection resolves filter.item afresh, so its
    // colours do not build on the system or hover ones.
    const Case cases[] = {
        {Filter(u"写真", u"", 1), 0, {u"resolve filter.item"}},
        {Filter(u"新規", u"", 0), 0, {u"resolve filter.item", u"nearest system.filter.item"}},
        {Filter(u"f", u"filter.red", 1), TwkFilterLayout::kHovered, {u"resolve filter.red", u"nearest hover.filter.red"}},
        {Filter(u"f", u"", 0), TwkFilterLayout::kHovered | TwkFilterLayout::kSelectedToo,
         {u"resolve filter.item", u"nearest system.filter.item", u"nearest hover.filter.item", u"resolve filter.item",
          u"nearest select.filter.item"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // A new theme for each case, so the recorded calls are only its own.
        FakeTheme theme;
        TwkFilterLayout layout;
        MeasureFilterItem(c.filter, QRect(30, 30, 150, 20), painter, layout);
        layout.state = c.state;
        DrawFilterItem(c.filter, layout, painter, theme);
        EXPECT_EQ(theme.calls, c.calls);
    }
}

TEST_F(Canvas, SelectedFilterButtonGetsAWiderBoxInTheSelectionColours)
{
    FakeTheme theme;
    theme.entries[u"filter.item"] = {kBlue, kWhite, kGrey};
    // Shorter than the names looked up: hover.filter.item ends at this entry and
    // select.filter.item at "select". The grey frame of filter.item must not appear, since the
    // hover entry replaces all three colours.
    theme.entries[u"hover.filter"] = {kBlue, kYellow, kPurple};
    theme.entries[u"select"] = {kRed, kGreen, kRed};
    const twk::TwkFilterItem filter = Filter(u"Photos", u"", 1);
    TwkFilterLayout layout;
    MeasureFilterItem(filter, QRect(40, 40, 150, 20), painter, layout);
    EXPECT_TRUE(layout.singleLine);
    layout.state = TwkFilterLayout::kHovered | TwkFilterLayout::kSelected;
    DrawFilterItem(filter, layout, painter, theme);

    const QRect r = layout.rect;
    // The selection box reaches two pixels beyond the button on each side. Going down from its top
    // come its outline, one row of its back colour, then the button's own frame at r.y().
    const QRect outer = r.adjusted(-2, -2, 2, 2);
    const int midX = r.x() + r.width() / 2;
    EXPECT_EQ(At(image, midX, outer.y()), kRed);            // selection box: fore pen
    EXPECT_EQ(At(image, midX, outer.y() + 1), kGreen);      // and back brush
    EXPECT_EQ(At(image, midX, r.y()), kPurple);             // button: frame of the hover entry
    EXPECT_EQ(At(image, r.x() + 1, r.y() + r.height() / 2), kYellow);  // its back
    EXPECT_EQ(At(image, midX, outer.y() + outer.height()), kWhite);
    const QRect ink = BlueInk(image);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(r.contains(ink));
}

TEST_F(Canvas, GradientRunsFromLightGreyAtTheTopToDarkerGreyAtTheBottom)
{
    // Covers x 10 to 59 and y 20 to 79. The white samples lie one pixel outside the left, top and
    // bottom edges, and (59, 79) is the last pixel inside.
    GradientFillRect(10, 20, 50, 60, painter);
    painter.end();
    EXPECT_EQ(At(image, 9, 50), kWhite);
    EXPECT_EQ(At(image, 30, 19), kWhite);
    EXPECT_EQ(At(image, 30, 80), kWhite);
    EXPECT_NEAR(qRed(image.pixel(30, 20)), 227, 2);
    EXPECT_NEAR(qRed(image.pixel(59, 79)), 181, 2);
    // Above any channel value, so the first row passes. Equal neighbours are allowed because about
    // 46 grey levels are spread over 60 rows.
    int previous = 256;
    for (int y = 20; y < 80; ++y) {
        const QRgb p = image.pixel(30, y);
        EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << y;  // grey
        EXPECT_LE(qRed(p), previous) << y;
        previous = qRed(p);
    }
    // Opened again so that the fixture's destructor ends an active painter.
    painter.begin(&image);
}

TEST(TwkUtilDraw, LineHeightIsTheFontHeightPlusItsLeading)
{
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(30);
    const QFontMetrics metrics(small);
    // lineSpacing() is height() plus leading(), so the larger of the two differs from
    // lineSpacing() only for a font with negative leading.
    EXPECT_EQ(GetFontLineHeight(small), std::max(metrics.lineSpacing(), metrics.height()));
    // The fonts are 20 pixels apart in size; asking for more than 15 leaves room for rounding.
    EXPECT_GT(GetFontLineHeight(large), GetFontLineHeight(small) + 15);
}

}  // namespace
