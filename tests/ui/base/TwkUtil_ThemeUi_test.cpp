// Filter buttons drawn in the colours of a real theme store.

#include "ui/base/TwkUtil_ThemeUi.h"

#include "core/base/TwkAppFolders.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace twk;
using util::MakeColor;

// QRgb and COLORREF order their channels differently, so the pixel is rebuilt through MakeColor
// before it is compared.
COLORREF Pixel(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return MakeColor(static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)), static_cast<uint8_t>(qBlue(p)));
}

TEST(TwkStoreLabelThemeTest, AnswersWithTheStoresColourRules)
{
    const TwkAppFolders folders{u"/nonexistent/data", u"/nonexistent/prog/"};
    TwkThemeServer themes(folders);
    themes.SetEntry({u"base", MakeColor(0, 0, 0), MakeColor(255, 255, 255), 0, TwkThemeEntry::Replace});
    themes.SetEntry({u"filter.item", MakeColor(0, 0, 200), MakeColor(255, 255, 0), 0, TwkThemeEntry::Replace});
    themes.SetEntry({u"frame.filter.item", 0, MakeColor(0, 0, 100), 0, TwkThemeEntry::Subtract});
    themes.SetEntry({u"system.filter", MakeColor(0, 50, 0), MakeColor(0, 0, 40), 0, TwkThemeEntry::Add});

    const util::TwkStoreLabelTheme theme(&themes);
    const util::TwkLabelColors item = theme.Resolve(u"filter.item");
    EXPECT_EQ(item.fore, MakeColor(0, 0, 200));
    EXPECT_EQ(item.back, MakeColor(255, 255, 0));
    EXPECT_EQ(item.frame, MakeColor(255, 255, 0));  // blue 0 - 100 floored at 0

    util::TwkLabelColors fixed = item;
    // No entry has this exact name, so the shorter one is used. Its colours are added channel by
    // channel: text (0,0,200) plus (0,50,0) gives (0,50,200), and back (255,255,0) plus (0,0,40)
    // gives (255,255,40). The frame then follows the new back colour.
    theme.ApplyNearest(fixed, u"system.filter.item");  // the entry "system.filter", added on top
    EXPECT_EQ(fixed.fore, MakeColor(0, 50, 200));
    EXPECT_EQ(fixed.back, MakeColor(255, 255, 40));
    EXPECT_EQ(fixed.frame, MakeColor(255, 255, 40));  // no "frame.system.filter"

    const util::TwkLabelColors none = util::TwkStoreLabelTheme(nullptr).Resolve(u"filter.item");
    // All three colours are combined, so one check proves that each is zero without a store.
    EXPECT_EQ(none.fore | none.back | none.frame, 0u);

    // A fixed button on a canvas: its inside shows the resolved back colour.
    QImage image(240, 80, QImage::Format_RGB32);
    // White differs from the expected back colour, so a button that was not painted cannot pass.
    image.fill(Qt::white);
    QPainter painter(&image);
    TwkFilterItem filter;
    filter.name = u"新規";
    filter.kind = TwkFilterItem::kFixed;
    util::TwkFilterLayout layout;
    // Measuring fills the layout that the drawing and the pixel check below rely on, so it has to
    // come first.
    util::MeasureFilterItem(filter, QRect(20, 20, 150, 20), painter, layout);
    util::DrawFilterItem(filter, layout, painter, theme);
    painter.end();
    // Two pixels in from the left at half height lies inside the frame. The expected colour is the
    // one adjusted by "system.filter", (255,255,40), not the plain (255,255,0).
    EXPECT_EQ(Pixel(image, layout.rect.x() + 2, layout.rect.y() + layout.rect.height() / 2), fixed.back);
}

}  // namespace
