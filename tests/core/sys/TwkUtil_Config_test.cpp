/*
 * Checks typed reading and writing of configuration values and the lists, rectangles and sessions
 * stored on top of them as plain keys. The functions take no store argument: they reach the one
 * that AttachCore set, so the fixture attaches its own objects before a test and detaches them
 * afterwards. The tests write through the public setters, or straight into the store when a
 * value's kind matters, and then read back. The last one does this while a second thread is
 * reading.
 */
#include "core/sys/TwkUtil_Config.h"

#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"

#include <QRect>
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace twk;
using namespace twk::util;
using libqz::qzValue;

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { AttachCore(&sys_, &state_); }
    // Runs before the members are destroyed, so no pointer to a dead store stays attached for the
    // next test.
    void TearDown() override { AttachCore(nullptr, nullptr); }
    // Writes past the setters, so that a test can store kinds they do not produce, such as a
    // double or a bool.
    void Put(const std::u16string& key, const qzValue& v) { TwkSys::StoreProperty(key, sys_.Properties(), v); }
    // The marker default lets a failed check tell a missing key from one that holds an empty text.
    std::u16string Text(const std::u16string& key) { return GetConfigString(key, u"<none>"); }

    TwkSys sys_;
    TwkPropertyMap state_;
};

// The default is for an absent key, or for a string read of a value that is not text. A number
// read of a text gives 0 and not the default. Integers convert modulo 2^32, so -5 reads as
// 4294967291 unsigned, and -2.9 is cut towards zero to -2.
TEST_F(ConfigTest, ReadersFollowTheKindRules)
{
    qzValue sint, uintMax, text1, dbl, b;
    sint.SetInt32(-5);
    uintMax.SetUInt32(4294967295u);
    text1.SetWideString(u"1");
    dbl.SetDouble(-2.9);
    b.SetBool(true);
    Put(u"k.sint", sint);
    Put(u"k.uint", uintMax);
    Put(u"k.text", text1);
    Put(u"k.double", dbl);
    Put(u"k.bool", b);

    struct Case {
        std::u16string key;
        std::u16string asString;
        int32_t asInt;
        uint32_t asUInt;
        bool asBool;
    };
    const Case cases[] = {
        {u"k.sint", u"def", -5, 4294967291u, true},
        {u"k.uint", u"def", -1, 4294967295u, true},
        {u"k.text", u"1", 0, 0u, false},  // a string is no number
        {u"k.double", u"def", -2, 4294967294u, true},
        {u"k.bool", u"def", 1, 1u, true},
        {u"k.absent", u"def", 77, 88u, true},  // absent: the defaults
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
        EXPECT_EQ(GetConfigString(c.key, u"def"), c.asString);
        EXPECT_EQ(GetConfigInt(c.key, 77), c.asInt);
        EXPECT_EQ(GetConfigUInt(c.key, 88u), c.asUInt);
        EXPECT_EQ(GetConfigBool(c.key, true), c.asBool);
    }
    // The table reads every bool with the default true, so an absent key that always gave true
    // would pass there. This shows that the default is really returned.
    EXPECT_FALSE(GetConfigBool(u"k.absent", false));
}

TEST_F(ConfigTest, WritersStoreTheDesignedKinds)
{
    SetConfigString(u"w.s", u"値");
    SetConfigInt(u"w.i", -3);
    SetConfigUInt(u"w.u", 3000000000u);
    SetConfigBool(u"w.t", true);
    SetConfigBool(u"w.f", false);
    // Asks the store for the kind itself, because the typed readers convert numbers and would hide
    // that a bool is kept as an int32.
    auto kind = [&](const char16_t* key) { return TwkSys::LookupProperty(key, sys_.Properties()).GetKind(); };
    EXPECT_EQ(kind(u"w.s"), qzValue::kWideString);
    EXPECT_EQ(kind(u"w.i"), qzValue::kInt32);
    EXPECT_EQ(kind(u"w.u"), qzValue::kUInt32);
    EXPECT_EQ(kind(u"w.t"), qzValue::kInt32);
    EXPECT_EQ(GetConfigInt(u"w.t", 9), 1);
    EXPECT_EQ(GetConfigInt(u"w.f", 9), 0);
    EXPECT_EQ(GetConfigString(u"w.s", u""), u"値");
    SetConfigInt(u"w.s", 4);  // a writer replaces whatever kind was there
    EXPECT_EQ(GetConfigString(u"w.s", u"gone"), u"gone");

    // State values live in the second map given to AttachCore and read as 0 until they are set.
    EXPECT_EQ(GetStateInt(u"twk.cmdbar.input.focus"), 0);
    SetStateInt(u"twk.cmdbar.input.focus", 1);
    EXPECT_EQ(GetStateInt(u"twk.cmdbar.input.focus"), 1);
    EXPECT_FALSE(TwkSys::HasProperty(u"twk.cmdbar.input.focus", sys_.Properties())) << "state stays out of the store";
}

// Does not use the fixture, since that would attach a core. Writes leave nothing behind here: the
// value 1 is stored, yet the reads return the caller's default, or 0 for state.
TEST(ConfigWithoutCore, DefaultsAndNoCrash)
{
    AttachCore(nullptr, nullptr);
    SetConfigInt(u"x", 1);
    SetStateInt(u"x", 1);
    EXPECT_EQ(GetConfigInt(u"x", 5), 5);
    EXPECT_EQ(GetConfigString(u"x", u"d"), u"d");
    EXPECT_EQ(GetStateInt(u"x"), 0);
    EXPECT_TRUE(LoadHistory(u"h").empty());
}

// Duplicates keep their first place, and a typed entry already in the list is not moved. The limit
// counts the old entries before the typed one is added, so ten entries with limit 3 store four. A
// limit of zero or less leaves just the typed entry.
TEST_F(ConfigTest, HistoryListTable)
{
    struct Case {
        std::vector<std::u16string> entries;
        std::u16string typed;
        int32_t limit;
        std::vector<std::u16string> stored;
    };
    const Case cases[] = {
        {{u"A", u"B", u"A"}, u"B", 10, {u"A", u"B"}},
        {{u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10"}, u"new", 3, {u"1", u"2", u"3", u"new"}},
        {{u"a", u"A"}, u"", 5, {u"a", u"A"}},  // exact, case-sensitive
        {{}, u"", 5, {}},
        {{u"x"}, u"y", 0, {u"y"}},
        {{u"x"}, u"y", -1, {u"y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.size());
        // A longer earlier list leaves entries beyond the count, which are never read again.
        SaveHistory(u"twk.hist", {u"o1", u"o2", u"o3", u"o4", u"o5", u"o6", u"o7", u"o8"}, u"", 20);
        SaveHistory(u"twk.hist", c.entries, c.typed, c.limit);
        EXPECT_EQ(GetConfigInt(u"twk.hist.count", -1), static_cast<int32_t>(c.stored.size()));
        // The key is built from one digit, which holds for lists of up to ten entries.
        for (size_t i = 0; i < c.stored.size(); ++i) EXPECT_EQ(Text(u"twk.hist." + std::u16string(1, u'0' + i)), c.stored[i]);
        EXPECT_EQ(LoadHistory(u"twk.hist"), c.stored);
    }
    // Reading skips empty and missing entries without ending early.
    SetConfigInt(u"twk.gap.count", 4);
    SetConfigString(u"twk.gap.0", u"first");
    SetConfigString(u"twk.gap.1", u"");
    SetConfigString(u"twk.gap.3", u"last");
    // Entry 1 is empty and entry 2 was never stored, so the count of 4 is what carries the reader
    // on to entry 3.
    EXPECT_EQ(LoadHistory(u"twk.gap"), (std::vector<std::u16string>{u"first", u"last"}));
}

// At least four numbers are needed and further ones are ignored. A part that is no number counts
// as 0, so "x,20,300,200" still loads. When loading fails, the caller's rectangle must stay as it
// was.
TEST_F(ConfigTest, WindowRectangleTable)
{
    struct Case {
        const char16_t* stored;  // null: key absent
        bool moves;
        QRect rect;
    };
    const Case cases[] = {
        {u"10,20,300,200", true, QRect(10, 20, 300, 200)},
        {u"10,20,300,200,5", true, QRect(10, 20, 300, 200)},
        {u"10,20,300", false, {}},
        {u"", false, {}},
        {nullptr, false, {}},
        {u"x,20,300,200", true, QRect(0, 20, 300, 200)},
        {u"-5,-6,30,40", true, QRect(-5, -6, 30, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? std::string(c.stored, c.stored + std::u16string(c.stored).size()) : "absent");
        // Clears the previous row's value, without which the row for an absent key would read that
        // one.
        sys_.Properties().Remove(u"twk.rect");
        if (c.stored) SetConfigString(u"twk.rect", c.stored);
        QRect r(1, 2, 3, 4);
        EXPECT_EQ(LoadRect(u"twk.rect", r), c.moves);
        EXPECT_EQ(r, c.moves ? c.rect : QRect(1, 2, 3, 4));
    }
    SaveRect(u"twk.rect", QRect(-10, 20, 640, 480));
    EXPECT_EQ(Text(u"twk.rect"), u"-10,20,640,480");
}

// A rectangle stays put while enough of it shows: 70 by 40 pixels suffice, 20 by 10 do not.
// Otherwise it is shrunk to the first screen if needed and pushed inside it, so x 5000 with width
// 800 becomes 1920 - 800 = 1120, although the second screen is nearer.
TEST(KeepOnScreens, RectanglesOffEveryScreenComeBack)
{
    const std::vector<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        QRect in;
        QRect out;
    };
    const Case cases[] = {
        {QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},      // on the first screen
        {QRect(2000, 50, 800, 600), QRect(2000, 50, 800, 600)},      // on the second
        {QRect(1900, 100, 800, 600), QRect(1900, 100, 800, 600)},    // across both
        {QRect(1850, 1040, 800, 600), QRect(1850, 1040, 800, 600)},  // a grip still visible
        {QRect(5000, 100, 800, 600), QRect(1120, 100, 800, 600)},    // a monitor no longer there
        {QRect(-3000, -3000, 4000, 3000), QRect(0, 0, 1920, 1080)},  // too big as well
        {QRect(1900, 1070, 800, 600), QRect(1120, 480, 800, 600)},   // only a sliver visible
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.x());
        EXPECT_EQ(KeepOnScreens(c.in, screens), c.out);
    }
    // With no screens known there is nothing to fit into, so the rectangle is returned unchanged.
    EXPECT_EQ(KeepOnScreens(QRect(5000, 0, 10, 10), {}), QRect(5000, 0, 10, 10));
}

// Addresses are joined with blanks, so a blank inside one gets a backslash and a backslash is
// doubled, on top of the address's own escapes: "/a\:b.zip" is stored as "/a\\:b.zip". Empty
// addresses are left out and do not come back.
TEST_F(ConfigTest, LastSessionKeepsAddressesWithBlanks)
{
    const std::vector<std::u16string> tabs = {u"fs:/home/u/My Photos", u"fs:/tmp", u"archive:/a\\:b.zip:dir x", u"", u"ftp:host"};
    SaveLastSession(tabs);
    EXPECT_EQ(Text(u"twk.last_session"), u"fs:/home/u/My\\ Photos fs:/tmp archive:/a\\\\:b.zip:dir\\ x ftp:host");
    EXPECT_EQ(LoadLastSession(), (std::vector<std::u16string>{u"fs:/home/u/My Photos", u"fs:/tmp", u"archive:/a\\:b.zip:dir x", u"ftp:host"}));

    // Plain addresses stay readable as before.
    SaveLastSession({u"fs:/a", u"fs:/b"});
    EXPECT_EQ(Text(u"twk.last_session"), u"fs:/a fs:/b");

    // A value from before the escaped form is split at blanks as it stands.
    sys_.Properties().Remove(u"twk.last_session.escaped");
    SetConfigString(u"twk.last_session", u"fs:/a\\:b  fs:/c");
    // Without the marker key a backslash is an ordinary character and stays in the address. The
    // two blanks in a row do not produce an empty address.
    EXPECT_EQ(LoadLastSession(), (std::vector<std::u16string>{u"fs:/a\\:b", u"fs:/c"}));

    SaveLastSession({});
    EXPECT_EQ(Text(u"twk.last_session"), u"");
    EXPECT_TRUE(LoadLastSession().empty());
}

// The reader discards its results, because any value may be current at that moment. What is tested
// is that reads survive while keys are added, removed and switched between number and text.
TEST_F(ConfigTest, ReadsOnAnotherThreadWhileTheUiThreadStores)
{
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            GetConfigInt(u"twk.race.0", 0);
            GetConfigString(u"twk.race.1", u"");
        }
    });
    for (int i = 0; i < 20000; ++i) {
        // Visits keys 0 to 9 in turn. Key 1 therefore changes between an int and a text under the
        // reader, and key 0 is removed at times right after being stored.
        SetConfigInt(u"twk.race." + std::u16string(1, u'0' + i % 10), i);
        SetConfigString(u"twk.race.1", u"text");
        if (i % 1000 == 0) sys_.Properties().Remove(u"twk.race.0");
    }
    // Has to come before the join, which would otherwise wait forever for the reader's loop.
    stop = true;
    reader.join();
    // The last round, 19999, ends in 9, so key 9 must hold exactly that number.
    EXPECT_EQ(GetConfigInt(u"twk.race.9", 0), 19999);
}

}  // namespace
