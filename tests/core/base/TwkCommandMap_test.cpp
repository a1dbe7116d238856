/*
 * Checks a map from command names to callables: registering, looking up, invoking and
 * unregistering, and what each does with a repeated, unknown or foreign name. The callables leave
 * a mark in local variables, so a test can tell which one ran and how often. The last test uses
 * the map to check the two fixed lists of command names.
 */
#include "core/base/TwkCommandMap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using twk::TwkCommandMap;

TEST(TwkCommandMap, RegisterTwiceKeepsOneEntryAndInvokesTheLaterCallable)
{
    TwkCommandMap map;
    std::string calls;
    // Registering reports true both for a new name and for one that replaces an earlier callable.
    EXPECT_TRUE(map.Register(u"copy", [&] { calls += "first;"; }));
    EXPECT_TRUE(map.Register(u"copy", [&] { calls += "second;"; }));
    EXPECT_EQ(map.Size(), 1u);
    map.Invoke(u"copy");
    EXPECT_EQ(calls, "second;");
}

TEST(TwkCommandMap, NamesAreExactAndUnknownNamesDoNothing)
{
    TwkCommandMap map;
    int calls = 0;
    map.Register(u"copy", [&] { ++calls; });
    EXPECT_TRUE(map.Find(u"copy"));
    EXPECT_FALSE(map.Find(u"Copy"));
    map.Invoke(u"Copy");
    map.Invoke(u"paste");
    map.Invoke(u"");
    EXPECT_EQ(calls, 0);
}

TEST(TwkCommandMap, AnEmptyCallableIsRefusedAndKeepsTheEarlierOne)
{
    TwkCommandMap map;
    int calls = 0;
    EXPECT_FALSE(map.Register(u"cut", {}));
    EXPECT_FALSE(map.Find(u"cut"));
    map.Register(u"cut", [&] { ++calls; });
    EXPECT_FALSE(map.Register(u"cut", TwkCommandMap::Command{}));
    EXPECT_NO_THROW(map.Invoke(u"cut"));
    EXPECT_EQ(calls, 1);
}

TEST(TwkCommandMap, AnOwnerErasesOnlyItsOwnBindingAndACommandMayEraseItself)
{
    TwkCommandMap map;
    int first = 0, second = 0;
    // The third argument is the owner; the address of a local serves purely as a distinct
    // identity.
    map.Register(
        u"up", [&] { ++first; }, &first);
    map.Register(
        u"up", [&] { ++second; }, &second);  // a later view of the same tab
    EXPECT_FALSE(map.Unregister(u"up", &first)) << "the earlier owner's binding is gone already";
    map.Invoke(u"up");
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(map.Unregister(u"down", &second));
    EXPECT_TRUE(map.Unregister(u"up", &second));
    EXPECT_FALSE(map.Find(u"up"));

    // A command whose run takes its own binding away (its view goes) still runs to its end.
    const std::string trace = "long enough to live on the heap, not in the small buffer of the callable";
    // The callable captures this address by value but its own copy of the string, so the owner
    // still matches while the text lives inside the callable.
    const void* owner = &trace;
    map.Register(
        u"close", [&map, &second, owner, trace] {
            map.Unregister(u"close", owner);
            // Reads the captured copy after the binding is gone, so Invoke must keep the callable
            // alive until it returns.
            second = static_cast<int>(trace.size());
        },
        owner);
    map.Invoke(u"close");
    EXPECT_EQ(second, static_cast<int>(trace.size()));
    EXPECT_FALSE(map.Find(u"close"));
}

TEST(TwkCommandMap, CommandNameListsHoldTheDesignedNamesOnce)
{
    for (const auto* names : {&TwkCommandMap::GlobalCommandNames(), &TwkCommandMap::ViewCommandNames()}) {
        TwkCommandMap map;
        for (const auto& n : *names) map.Register(n, [] {});
        // A repeated name would replace its earlier entry and leave the map smaller: 16 names with
        // one duplicate would give 15.
        EXPECT_EQ(map.Size(), names->size());
    }
    EXPECT_EQ(TwkCommandMap::GlobalCommandNames().size(), 16u);
    EXPECT_EQ(TwkCommandMap::ViewCommandNames().size(), 29u);
}

}  // namespace
