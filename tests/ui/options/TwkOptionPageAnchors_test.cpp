// The option pages that follow their size: anchored controls move or stretch by the amount the page
// exceeds its template; the others, and all of them below the template's size, keep their place.

#include "ui/options/TwkOptionGeneralPages.h"
#include "ui/options/TwkOptionViewPages.h"

#include "option_test_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace twk;

// Each case builds a page on its own, without the options dialog, grows it by 50 by 30 and then
// shrinks it below its starting size. One control's rectangle is compared each time with the one
// its flags predict.
class OptionPageAnchorsTest : public twk_test::OptionStoreTest {
protected:
    template <class PageClass>
    static std::function<std::unique_ptr<TwkOptionPage>()> Maker()
    {
        // A factory lets the table name a page type while every case still gets a fresh page with
        // unmoved controls.
        return [] { return std::make_unique<PageClass>(); };
    }
};

TEST_F(OptionPageAnchorsTest, PagesFollowTheirSizeWithTheirAnchoredControlsOnly)
{
    struct Case {
        std::function<std::unique_ptr<TwkOptionPage>()> make;
        int id;
        int moveDown, growRight, growDown;  // 1: by the excess
    };
    // clang-format off
    const Case cases[] = {
        {Maker<TwkOptionThumbPage>(), 1264, 0, 1, 0}, {Maker<TwkOptionThumbPage>(), 1216, 0, 1, 0},
        {Maker<TwkOptionThumbPage>(), 1266, 0, 1, 0}, {Maker<TwkOptionThumbPage>(), 1263, 0, 0, 0},
        {Maker<TwkOptionMixViewPage>(), 1002, 0, 1, 0}, {Maker<TwkOptionMixViewPage>(), 1001, 0, 0, 0},
        {Maker<TwkOptionMovieViewPage>(), 1257, 0, 1, 0}, {Maker<TwkOptionMovieViewPage>(), 1254, 0, 1, 0},
        {Maker<TwkOptionSmileVideoViewPage>(), 1262, 0, 1, 0}, {Maker<TwkOptionSmileVideoViewPage>(), 1264, 0, 0, 0},
        {Maker<TwkOptionPathPage>(), 1280, 0, 1, 1}, {Maker<TwkOptionPathPage>(), 1281, 1, 0, 0},
        {Maker<TwkOptionPathPage>(), 1282, 1, 1, 0}, {Maker<TwkOptionPathPage>(), 1001, 1, 1, 0},
        {Maker<TwkOptionPathPage>(), 1202, 1, 0, 0},
    };
    // clang-format on
    const int dx = 50, dy = 30;
    for (const Case& c : cases) {
        std::unique_ptr<TwkOptionPage> page = c.make();
        page->Create();
        // The page must be shown for its resize events to arrive at once.
        page->show();
        const QSize start = page->size();
        const QRect before = page->GetDlgItem(c.id)->geometry();
        page->resize(start + QSize(dx, dy));
        // Control 1282 with flags 1, 1, 0 moves down by 30 and gets 50 wider; 1280 with 0, 1, 1
        // stays put and grows both ways.
        EXPECT_EQ(page->GetDlgItem(c.id)->geometry(), before.translated(0, c.moveDown * dy).adjusted(0, 0, c.growRight * dx, c.growDown * dy))
            << page->Template().id << " " << c.id;
        // Below the starting size the excess is 0, so even anchored controls are back at their
        // first rectangle.
        page->resize(start - QSize(dx, dy));
        EXPECT_EQ(page->GetDlgItem(c.id)->geometry(), before) << page->Template().id << " " << c.id;
    }
}

}  // namespace
