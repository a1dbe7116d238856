// The main frame's "Filter" tool window: it shows the saved filters of the filter store in the
// palette, and loads them again when the frame announces a change of the store.

#include "ui/shell/CMainFrame.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "ui/filter/TwkSelectFilterWnd.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace twk;

TwkFilterItem Saved(std::u16string name, std::u16string query, std::u16string category)
{
    TwkFilterItem f;
    f.name = std::move(name);
    f.query = std::move(query);
    f.category = std::move(category);
    return f;
}

// A white window with blue-framed grey boxes and black text.
class PlainTheme : public util::TwkXLabelTheme {
public:
    util::TwkLabelColors Resolve(std::u16string_view name) const override
    {
        if (name.substr(0, 7) == u"window.") return {0x000000, 0xFFFFFF, 0x000000};
        return {0x000000, 0xC0C0C0, 0xFF0000};
    }
    void ApplyNearest(util::TwkLabelColors&, std::u16string_view) const override {}
};

std::vector<std::u16string> Names(TwkSelectFilterWnd& palette)
{
    std::vector<std::u16string> names;
    for (const auto& item : palette.List().Items()) names.push_back(item->name);
    return names;
}

TEST(FilterToolWindowTest, ShowsTheSavedFiltersAndReloadsThemOnAStoreChange)
{
    TwkSys sys;
    TwkPropertyMap state;
    AttachCore(&sys, &state);
    sys.filters.AddFixedItems();
    sys.filters.Add(Saved(u"画像", u"type = image", u"種類"));
    sys.filters.Add(Saved(u"大きい", u"size > 1000000", u"大きさ"));
    {
        CMainFrame frame;
        frame.ShowFilterWindow();
        QWidget* window = frame.FilterWindow();
        ASSERT_TRUE(window);
        auto* palette = window->findChild<TwkSelectFilterWnd*>();
        ASSERT_TRUE(palette);
        QApplication::processEvents();
        // The saved filters only: the filter bar's fixed entries stay out.
        EXPECT_EQ(Names(*palette), (std::vector<std::u16string>{u"画像", u"大きい"}));

        // Opened, the sections show their boxes: pixels other than the window's fill inside them.
        PlainTheme theme;
        palette->SetTheme(&theme);
        palette->OnMenuCommand(TwkSelectFilterWnd::kMenuExpandAll);
        const QImage shot = palette->viewport()->grab().toImage();
        const QRect box = palette->List().Items()[0]->rect;
        ASSERT_FALSE(box.isEmpty());
        std::set<QRgb> colours;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) colours.insert(shot.pixel(x, y));
        EXPECT_TRUE(colours.count(qRgb(0xC0, 0xC0, 0xC0))) << "the box";
        EXPECT_TRUE(colours.count(qRgb(0, 0, 0xFF))) << "its frame";
        EXPECT_TRUE(std::any_of(colours.begin(), colours.end(), [](QRgb c) { return qGray(c) < 80; })) << "its text";
        EXPECT_EQ(shot.pixel(shot.width() - 2, shot.height() - 2), qRgb(0xFF, 0xFF, 0xFF)) << "the window";
        palette->SetTheme(nullptr);

        // A change of the store reaches the palette through the frame's announcement.
        sys.filters.Add(Saved(u"新しい", u"name = new", u"種類"));
        frame.Broadcast(TwkMsgUpdateFilters);
        EXPECT_EQ(Names(*palette), (std::vector<std::u16string>{u"画像", u"大きい", u"新しい"}));
        frame.close();
    }
    AttachCore(nullptr, nullptr);
}

}  // namespace
