// The tab command table: ids and names, and enablement that follows the tab's command map.

#include "core/tab/TwkTabCommands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/base/TwkCommandMap.h"

namespace {

using namespace twk;

// Sets drop duplicates, so a repeated id or name would leave its set smaller than the table's 52
// rows.
TEST(TabCommands, TableHasFiftyTwoUniqueIdsAndNames)
{
    std::set<uint32_t> ids;
    std::set<std::u16string_view> names;
    for (const TwkTabCommand& row : TabCommandTable()) {
        ids.insert(row.id.value);
        names.insert(row.name);
    }
    EXPECT_EQ(TabCommandTable().size(), 52u);
    EXPECT_EQ(ids.size(), 52u);
    EXPECT_EQ(names.size(), 52u);
    ASSERT_NE(FindTabCommand(TwkCommandId(57637)), nullptr);
    EXPECT_EQ(FindTabCommand(TwkCommandId(57637))->name, u"paste");
    EXPECT_EQ(FindTabCommand(TwkCommandId(32822))->name, u"modify-item-attribute");
    EXPECT_EQ(FindTabCommand(TwkCommandId(33603))->name, u"view-zoom");
}

// An enabled query has three answers: true with a handler registered under the command's name,
// false for a table id without one, and nullopt for an id such as 12345 that is not in the table.
// The result of an invocation tells whether the id belongs to the tab, not whether a handler ran.
TEST(TabCommands, EnablementAndInvocationFollowTheMap)
{
    TwkCommandMap map;
    int pasted = 0;
    const TwkCommandId paste(57637);
    EXPECT_EQ(TabCommandEnabled(map, paste), false);
    EXPECT_TRUE(InvokeTabCommand(map, paste));  // the tab's id, but nothing registered: nothing runs
    EXPECT_EQ(pasted, 0);

    map.Register(u"paste", [&] { ++pasted; });
    EXPECT_EQ(TabCommandEnabled(map, paste), true);
    EXPECT_TRUE(InvokeTabCommand(map, paste));
    EXPECT_EQ(pasted, 1);

    map.Clear();  // the view that registered it is gone
    EXPECT_EQ(TabCommandEnabled(map, paste), false);

    EXPECT_EQ(TabCommandEnabled(map, TwkCommandId(12345)), std::nullopt);
    EXPECT_FALSE(InvokeTabCommand(map, TwkCommandId(12345)));
}

TEST(TabCommands, TabSwitchingIdsStayDisabledWhateverTheViewRegisters)
{
    TwkCommandMap map;
    int ran = 0;
    for (const std::u16string& name : TwkCommandMap::ViewCommandNames()) map.Register(name, [] {});
    // The counting handlers go under the switching commands' own names, so ran would rise if an
    // invocation reached one of them.
    for (const TwkTabCommand& row : TabCommandTable())
        if (IsTabSwitchingCommand(row.id)) map.Register(std::u16string(row.name), [&] { ++ran; });
    for (uint32_t id : {432u, 433u, 434u, 435u, 436u, 439u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(TabCommandEnabled(map, TwkCommandId(id)), false);
        // The ids are still the tab's own, hence true, while ran stays 0.
        EXPECT_TRUE(InvokeTabCommand(map, TwkCommandId(id)));
    }
    EXPECT_EQ(ran, 0);
}

}  // namespace
