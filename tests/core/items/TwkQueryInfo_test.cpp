/*
 * Exercises a query record that asks an item for a named value and keeps the value, the result
 * code and a trace of lines. The tests cover what a sub-query inherits from its asker, when a wait
 * on a pending value ends, and how trace lines are formatted, cut and dropped. Waiting is driven
 * by an item that gives a set number of pending answers first. The trace test keeps its own
 * expected list beside the record and compares the two as it goes.
 */
#include "core/items/TwkQueryInfo.h"

#include "libqz/qzRefPtr.h"
#include "libqz/qzSync.h"
#include "core/base/TwkCodes.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

using twk::TwkQueryInfo;
using twk_test::TestItem;

// An item whose one value arrives after a number of pending answers.
class LateItem : public libqz::qzObjectRoot<LateItem, twk::TwkItemBase> {
public:
    static constexpr libqz::qzGuid kId{0x2B91D4E0, 0x7A13, 0x4C55, {0xB2, 0x08, 0x61, 0x9F, 0x3D, 0x0C, 0x74, 0xA1}};
    LateItem(int pendingRounds, HRESULT pendingCode, HRESULT finalCode)
        : pending(pendingRounds), pendingCode(pendingCode), finalCode(finalCode)
    {
    }
    std::atomic<int> pending;
    std::atomic<int> asked{0};
    HRESULT pendingCode;
    HRESULT finalCode;

protected:
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        ++asked;
        // fetch_sub returns the value before the subtraction. Starting from 3, the calls see 3, 2
        // and 1 and answer pending, and the fourth sees 0 and gives the final answer. Starting
        // from 0, the first call is final.
        if (pending.fetch_sub(1) > 0) return pendingCode;
        // The value is set even when finalCode is a failure, so the code alone tells the two
        // outcomes apart.
        args.value = twk_test::IntValue(5);
        return finalCode;
    }
};

TEST(TwkQueryInfo, ResetFromInheritsPermissionsButNotTheRoad)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    libqz::qzRefPtr<twk_test::FakeProvider> provider(twk_test::FakeProvider::Make(u"P"));
    int view = 0;
    TwkQueryInfo asker;
    asker.flags = 0;  // a peek
    asker.owner = &view;
    // Besides asking, this leaves the name and a reference to the item in the record, which the
    // checks below rely on.
    asker.QueryInfo(u"N", item.get());
    asker.SetProvider(provider.get());
    asker.AddLog(u"asker line");

    TwkQueryInfo sub;
    // Gives the sub-query an item and a value of its own, so that ResetFrom has something to drop.
    // A leaked item reference would make the count below 3 instead of 2.
    sub.SetItem(item.get());
    sub.value = twk_test::IntValue(1);
    sub.ResetFrom(asker);
    EXPECT_EQ(sub.flags, 0u);
    EXPECT_EQ(sub.owner, &view);
    EXPECT_EQ(sub.name, u"N");
    EXPECT_EQ(sub.GetItem(), nullptr);
    EXPECT_EQ(sub.GetProvider(), nullptr);
    EXPECT_TRUE(sub.value.IsEmpty());
    EXPECT_TRUE(sub.log.empty());
    EXPECT_EQ(item->RefCount(), 2);  // only the asker holds it now
    // One reference is the local pointer's and one the asker's: the provider was not passed on to
    // the sub-query. Clear then gives up the asker's.
    EXPECT_EQ(provider->RefCount(), 2);
    asker.Clear();
    EXPECT_EQ(provider->RefCount(), 1);
    EXPECT_EQ(asker.owner, nullptr);
}

TEST(TwkQueryInfo, WaitEndsOnValueFailureCancelOrDeadline)
{
    struct Case {
        const char* what;
        int pendingRounds;
        HRESULT pendingCode;
        HRESULT finalCode;
        bool cancelSet;
        DWORD limit;
        bool ok;
        HRESULT result;
        // -1 leaves the count unchecked, because the number of rounds that fit before the deadline
        // depends on timing.
        int asked;
    };
    // A round is one more question to the item, so three pending answers make four questions. Not
    // found ends the wait at the first answer although four more pending answers are left. With
    // cancel already set, the item is still asked once, and the pending code is replaced by the
    // cancelled one. A million pending rounds keep the value from arriving before the deadline.
    const Case cases[] = {
        {"arrives after 3 rounds", 3, TWK_E_QUERYINFO_JOBRUNNING, S_OK, false, 60000, true, S_OK, 4},
        {"failure at once", 0, S_OK, E_FAIL, false, 60000, false, E_FAIL, 1},
        {"not found is no wait", 5, TWK_E_QUERYINFO_NOTFOUND, S_OK, false, 60000, false, TWK_E_QUERYINFO_NOTFOUND, 1},
        {"cancel already set", 5, TWK_E_QUERYINFO_INCOMPLETE, S_OK, true, 60000, false, TWK_QUERYINFO_CANCELLED, 1},
        {"deadline", 1000000, TWK_E_QUERYINFO_JOB, S_OK, false, 250, false, TWK_JOB_WAIT_TIMEOUT, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        libqz::qzRefPtr<LateItem> item(QZ_NEW(LateItem, c.pendingRounds, c.pendingCode, c.finalCode));
        libqz::qzEvent* cancel = libqz::qzCreateEvent(__LINE__, __FILE__);
        cancel->Create(true, c.cancelSet);
        TwkQueryInfo q;
        const auto start = std::chrono::steady_clock::now();
        // The event is passed just for the cancel case; the other rows check that waiting works
        // with a null event.
        EXPECT_EQ(q.QueryInfoWait(item.get(), u"N", c.cancelSet ? cancel : nullptr, c.limit), c.ok);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(q.result, c.result);
        if (c.asked >= 0) EXPECT_EQ(item->asked.load(), c.asked);
        if (c.cancelSet) EXPECT_LT(took, std::chrono::milliseconds(100));  // no round waited for nothing
        if (c.ok) EXPECT_EQ(q.value.ToInt32(), 5);
        cancel->Release();
    }
    TwkQueryInfo none;
    EXPECT_FALSE(none.QueryInfoWait(nullptr, u"N"));
    EXPECT_EQ(none.result, E_INVALIDARG);
}

// The trace over many queries of one record: lines formatted into the room of lines an earlier
// ClearLog kept read exactly as freshly formatted ones, whatever was there before (longer lines,
// cut lines, lines put in by hand), and a text without arguments is kept as it stands only when it
// has no '%'.
TEST(TwkQueryInfo, TraceLinesReadAsFormattedOnesAcrossClears)
{
    // The fixed seed makes the sequence repeat on each run, so the step number in a failure can be
    // reproduced.
    std::mt19937 rng(26);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const std::u16string texts[] = {u"TwkItemBase.QueryInfo", u"", u"100%", u"%%", u"a %d b", u"%s", u"日本語 [Good]",
                                    u"%08X|%u", std::u16string(300, u'w'),
                                    std::u16string(TwkQueryInfo::kLogLineMax + 5, u'L')};
    TwkQueryInfo q;
    // The expected log, updated alongside the real one at every step.
    std::vector<std::u16string> want;
    for (int step = 0; step < 20000; ++step) {
        const std::u16string& text = texts[pick(std::size(texts))];
        std::u16string line;
        switch (pick(8)) {
        case 0:
            q.ClearLog();
            want.clear();
            continue;
        case 1:
            // Empties the list directly, bypassing ClearLog, so the record must cope with its
            // lines vanishing behind its back.
            q.log.clear();
            want.clear();
            continue;
        case 2:
            // Lines added by hand skip the cut below, so the longest text stays over the limit
            // here. The comparison after the next formatted line checks that it was left alone.
            q.log.push_back(u"by hand " + text);
            want.push_back(u"by hand " + text);
            continue;
        case 3:
        case 4:
            q.AddLog(text);
            line = libqz::qzFormat(text);
            break;
        case 5: {
            const uint32_t id = static_cast<uint32_t>(rng());
            // The text goes in as an argument, so a '%' inside it must come out unchanged.
            q.AddLog(u"QueryInfo: [NotFound(#2)] itemId[%u] name[%s]", id, text);
            line = libqz::qzFormat(u"QueryInfo: [NotFound(#2)] itemId[%u] name[%s]", id, text);
            break;
        }
        default: {
            const int n = static_cast<int>(rng());
            // The same two arguments go with every text, whether or not its conversions fit them.
            // The trace has to agree with qzFormat in each case.
            q.AddLog(text, n, u"x");
            line = libqz::qzFormat(text, n, u"x");
            break;
        }
        }
        if (line.size() > TwkQueryInfo::kLogLineMax) line.resize(TwkQueryInfo::kLogLineMax);
        want.push_back(line);
        // Compares the whole log, not just the newest line, so damage to an earlier line is caught
        // as well.
        ASSERT_EQ(q.log, want) << "step " << step;
    }
    // Without '%' a text is its own line; with one it is formatted as ever.
    TwkQueryInfo plain;
    plain.AddLog(u"100%% done");
    plain.AddLog(u"no conversions");
    EXPECT_EQ(plain.log, (std::vector<std::u16string>{u"100% done", u"no conversions"}));
}

// A record told not to trace answers exactly as one that traces, with an empty trace; lines and
// sub-query traces given to it are dropped, and tracing again works as before.
TEST(TwkQueryInfo, AnUntracedRecordAnswersAlikeWithoutATrace)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    // Gives N an answer and leaves the other name without one, so both a found and an unfound
    // value are compared.
    item->Answer(u"N", S_OK, twk_test::IntValue(42));
    for (const char16_t* name : {u"N", u"missing"}) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)).c_str());
        TwkQueryInfo traced;
        TwkQueryInfo untraced;
        untraced.SetTraced(false);
        EXPECT_EQ(traced.QueryInfo(name, item.get()), untraced.QueryInfo(name, item.get()));
        EXPECT_EQ(traced.result, untraced.result);
        EXPECT_EQ(libqz::qzValue::Compare(traced.value, untraced.value), 0);
        EXPECT_EQ(traced.value.GetKind(), untraced.value.GetKind());
        EXPECT_FALSE(traced.log.empty());
        EXPECT_TRUE(untraced.log.empty());
        untraced.AddLog(u"line %d", 1);
        // The traced record has lines at this point, as checked above, so an empty log afterwards
        // means they were really dropped.
        untraced.AppendLogOf(traced);
        EXPECT_TRUE(untraced.log.empty());
        untraced.SetTraced(true);
        untraced.AddLog(u"line %d", 2);
        EXPECT_EQ(untraced.log, std::vector<std::u16string>{u"line 2"});
    }
}

}  // namespace
