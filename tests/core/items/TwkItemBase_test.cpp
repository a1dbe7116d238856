/*
 * Exercises an item's information and property maps, its query path, and the TwkQueryInfo object
 * that carries a query and its result. Names enter the maps by single writes, by batches or by
 * deferral, and reads must answer alike whichever way was used. A query goes from TwkQueryInfo to
 * the item, which initialises itself once, and passes on to the query-info server when the item
 * does not handle it. That server and the log sink are set globally, so the tests that use them
 * reset them.
 */
#include "core/items/TwkItemBase.h"

#include "libqz/qzRefPtr.h"
#include "core/base/TwkAppLink.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/test_item.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

using twk::TwkQueryInfo;
using twk_test::TestItem;

TEST(TwkItemBase, InformationAndPropertyMaps)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    const auto size = twk_test::IntValue(42);
    item->SetInfo(u"File.Size", size);
    item->SetInfo(u"File.Name", twk_test::WideValue(u"a.txt"));
    item->SetInfo(u"File.Empty", libqz::qzValue());

    libqz::qzValue read;
    ASSERT_TRUE(item->GetInfo(u"File.Size", read));
    EXPECT_EQ(read.ToInt32(), 42);
    EXPECT_EQ(read.BodyRefCount(), size.BodyRefCount());  // the stored body is shared, not copied
    // An empty stored value is present but cannot be read.
    EXPECT_TRUE(item->HasInfo(u"File.Empty"));
    EXPECT_FALSE(item->GetInfo(u"File.Empty", read));
    EXPECT_FALSE(item->HasInfo(u"file.size"));

    std::vector<std::u16string> names;
    // The star matches any run of characters, so "File.Empty" drops out for not ending in "e". The
    // names come back in name order, although the size was stored first.
    item->GetInfoName(u"File.*e", names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"File.Name", u"File.Size"}));

    item->SetProperty(u"File.Exif", 0);
    item->SetProperty(u"File.Exif.Cacheable", 0);
    item->SetProperty(u"File.Exif", 1);
    int32_t v = -5;
    ASSERT_TRUE(item->GetProperty(u"File.Exif", v));
    EXPECT_EQ(v, 1);
    // Clearing goes by the exact name, so "File.Exif.Cacheable" stays although it begins with the
    // same text.
    item->ClearProperty(u"File.Exif");
    EXPECT_FALSE(item->HasProperty(u"File.Exif"));
    EXPECT_FALSE(item->GetProperty(u"File.Exif", v));
    names.clear();
    item->GetPropertyName(u"*", names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"File.Exif.Cacheable"}));
}

// A batch stores as the single calls would one after the other, under one hold of the lock.
TEST(TwkItemBase, BatchesStoreLikeSingleWritesInTheirOrder)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->SetInfo(u"File.Size", twk_test::IntValue(7));
    // Batch calls and HeldInfoMask take names as pointers from InternName, not as text.
    const auto* size = twk::TwkItemBase::InternName(u"File.Size");
    const auto* name = twk::TwkItemBase::InternName(u"File.Name");
    const auto* alpha = twk::TwkItemBase::InternName(u"Alpha");
    EXPECT_EQ(twk::TwkItemBase::InternName(std::u16string(u"File.Size")), size);  // one copy per text
    // When the third field is true, the value is written only if the item does not hold the name
    // yet; when false, it replaces what is there.
    const std::vector<twk::TwkItemBase::InfoWrite> writes = {
        {size, twk_test::IntValue(8), true},      // held: kept
        {name, twk_test::WideValue(u"a"), true},  // missing: written
        {name, twk_test::WideValue(u"b"), true},  // held by now: kept
        {alpha, twk_test::IntValue(1), false},    // written out of name order
        {alpha, twk_test::IntValue(2), false},    // replaced
    };
    item->SetInfos(writes);
    libqz::qzValue read;
    ASSERT_TRUE(item->GetInfo(u"File.Size", read));
    EXPECT_EQ(read.ToInt32(), 7);
    ASSERT_TRUE(item->GetInfo(u"File.Name", read));
    EXPECT_EQ(read.WideStringView(), u"a");
    ASSERT_TRUE(item->GetInfo(u"Alpha", read));
    EXPECT_EQ(read.ToInt32(), 2);
    std::vector<std::u16string> names;
    item->GetInfoName(u"*", names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"File.Name", u"File.Size"}));  // in name order

    const auto* missing = twk::TwkItemBase::InternName(u"File.Missing");
    const std::vector<const std::u16string*> asked = {missing, size, alpha, name};
    // Bit i answers for asked[i]. The missing name is at index 0, so bit 0 is clear and bits 1 to
    // 3 are set.
    EXPECT_EQ(item->HeldInfoMask(asked), 0b1110u);

    // Alpha appears twice, and the later value must win.
    const std::vector<std::pair<const std::u16string*, int32_t>> flags = {{size, 1}, {alpha, 0}, {alpha, 1}};
    item->SetProperties(flags);
    names.clear();
    item->GetPropertyName(u"*", names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"File.Size"}));
    int32_t flag = 0;
    EXPECT_TRUE(item->GetProperty(u"Alpha", flag) && flag == 1);
    // Single writes after a batch still find and replace what it stored.
    item->SetInfo(u"File.Name", twk_test::WideValue(u"c"));
    ASSERT_TRUE(item->GetInfo(u"File.Name", read));
    EXPECT_EQ(read.WideStringView(), u"c");
}

// An item kind that makes a fixed set of values from its "record" when asked.
class DeferringItem : public libqz::qzObjectRoot<DeferringItem, twk::TwkItemBase> {
public:
    static constexpr libqz::qzGuid kId{0x5B0C2E1A, 0x7D33, 0x4E8F, {0x9A, 0x41, 0x2C, 0x6E, 0x13, 0x88, 0x0B, 0x7F}};
    // Position i here is bit i of the information mask and the index that MakeDeferredInfo
    // receives. ValueOf also relies on "File.Empty" being at index 2, so a change of order has to
    // be carried over there.
    static const std::vector<std::u16string>& InfoNames()
    {
        static const std::vector<std::u16string> names = {u"Alpha", u"Date", u"File.Empty", u"File.Name",
                                                          u"File.Size", u"File.Time", u"Name", u"Zed"};
        return names;
    }
    // Position i is bit i of the property mask, counted apart from the information names.
    static const std::vector<std::u16string>& PropertyNames()
    {
        static const std::vector<std::u16string> names = {u"File.Name", u"File.Size", u"Name"};
        return names;
    }
    // The value of deferred name i for a record (the same the reference stores).
    static libqz::qzValue ValueOf(size_t i, int record)
    {
        libqz::qzValue v;
        // The index picks the kind, so text, 64-bit, blob and 32-bit values each occur. For record
        // 27, name 0 gives "textB", name 1 gives 27001 and name 7 gives 34; name 6 is a blob of
        // the record's bytes.
        switch (i % 4) {
        case 0: v.SetWideString(std::u16string(u"text") + static_cast<char16_t>(u'A' + record % 26)); break;
        case 1: v.SetUInt64(static_cast<uint64_t>(record) * 1000 + i); break;
        case 2:
            if (i != 2) v.SetBlob(&record, sizeof record);
            break;  // "File.Empty" stays empty
        default: v.SetUInt32(static_cast<uint32_t>(record + i)); break;
        }
        return v;
    }
    static const twk::TwkItemBase::DeferredTable* Table()
    {
        // Built once on first use and shared by all items of this kind. It is static, so the
        // pointer handed to Defer stays valid. Seal comes after the last name has been added.
        static const twk::TwkItemBase::DeferredTable table = [] {
            twk::TwkItemBase::DeferredTable t;
            for (const auto& n : InfoNames()) t.info.push_back(twk::TwkItemBase::InternName(n));
            int32_t flag = 1;
            // The properties get the values 1, 2 and 3 in list order; the random test stores i + 1
            // in its reference to match.
            for (const auto& n : PropertyNames()) t.properties.emplace_back(twk::TwkItemBase::InternName(n), flag++);
            t.Seal();
            return t;
        }();
        return &table;
    }
    // The caller owns the one reference of the new item and must release it.
    static DeferringItem* Make(int record)
    {
        DeferringItem* item = QZ_NEW(DeferringItem);
        item->record_ = record;
        return item;
    }
    // A set bit defers the name at that position of the shared table: an information mask of 0x09
    // defers "Alpha" and "File.Name".
    void DeferNames(uint64_t infoMask, uint64_t propertyMask) { Defer(Table(), infoMask, propertyMask); }

protected:
    // The value depends only on the index and the record, so it comes out the same however late it
    // is asked for.
    void MakeDeferredInfo(int index, libqz::qzValue& value) override { value = ValueOf(static_cast<size_t>(index), record_); }

private:
    int record_ = 0;
};

// Deferred names answer every map operation exactly as the same values stored one by one do, over
// thousands of random operations mixing them with stored names.
TEST(TwkItemBase, DeferredValuesAnswerAsStoredOnesOverRandomOperations)
{
    // The fixed seed repeats the same operations on each run, so the round and step printed by a
    // failure can be reached again.
    std::mt19937 random(4711);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    std::vector<std::u16string> pool = DeferringItem::InfoNames();
    // These names sort before, between and after the deferred ones. "Nam" and "File.Size2" are one
    // letter short of or past a deferred name, which catches a lookup that stops at a common
    // prefix.
    for (const char16_t* extra : {u"A", u"Beta", u"File.M", u"File.Zip", u"Nam", u"Private.X", u"zz", u"File.Size2"})
        pool.push_back(extra);
    const std::vector<std::u16string> patterns = {u"*", u"File.*", u"*e", u"?ame", u"Name", u"F*.?i*", u"z*", u"nomatch"};
    // Kind and size are checked besides Compare, so a value that merely ranks as equal does not
    // pass.
    const auto same = [](const libqz::qzValue& a, const libqz::qzValue& b) {
        return a.GetKind() == b.GetKind() && a.GetSize() == b.GetSize() && libqz::qzValue::Compare(a, b) == 0;
    };
    const auto value = [&] {
        libqz::qzValue v;
        // About one value in five stays empty, which makes a name that is present but cannot be
        // read.
        if (pick(5)) v.SetUInt32(static_cast<uint32_t>(pick(100)));
        return v;
    };
    for (int round = 0; round < 40; ++round) {
        const int record = static_cast<int>(pick(1000));
        // The masks cover exactly the eight information names and the three property names.
        const uint64_t infoMask = random() & 0xFF, propertyMask = random() & 0x7;
        DeferringItem* item = DeferringItem::Make(record);
        libqz::qzRefPtr<TestItem> reference(TestItem::Make());
        // Information and properties are mirrored in two separate plain items, and neither of them
        // defers anything.
        libqz::qzRefPtr<TestItem> refProps(TestItem::Make());
        // Names stored before the deferral stay stored.
        for (int i = 0; i < 3; ++i) {
            const std::u16string& name = pool[pick(pool.size())];
            const libqz::qzValue v = value();
            item->SetInfo(name, v);
            reference->SetInfo(name, v);
            // The value 9 is used by no deferred property and no later write, so it shows when a
            // stored property has survived the deferral.
            item->SetProperty(name, 9);
            refProps->SetProperty(name, 9);
        }
        item->DeferNames(infoMask, propertyMask);
        for (size_t i = 0; i < DeferringItem::InfoNames().size(); ++i) {
            const std::u16string& name = DeferringItem::InfoNames()[i];
            // A name the item already holds wins over its deferred value. HasInfo is true for an
            // empty stored value as well, so even that one blocks the deferral.
            if ((infoMask >> i & 1) && !reference->HasInfo(name)) reference->SetInfo(name, DeferringItem::ValueOf(i, record));
        }
        for (size_t i = 0; i < DeferringItem::PropertyNames().size(); ++i) {
            const std::u16string& name = DeferringItem::PropertyNames()[i];
            if ((propertyMask >> i & 1) && !refProps->HasProperty(name)) refProps->SetProperty(name, static_cast<int32_t>(i + 1));
        }

        for (int step = 0; step < 300; ++step) {
            const std::u16string& name = pool[pick(pool.size())];
            // Numbers 8 to 11 change nothing, so about a third of the steps only read.
            switch (pick(12)) {
            case 0: {
                const libqz::qzValue v = value();
                item->SetInfo(name, v);
                reference->SetInfo(name, v);
                break;
            }
            case 1:
                item->ClearInfo(name);
                reference->ClearInfo(name);
                break;
            case 2:
                // Clearing everything happens in about one step of 120, two or three times a
                // round; more often would leave the maps mostly empty.
                if (pick(10) == 0) {
                    item->ClearInfo();
                    reference->ClearInfo();
                }
                break;
            case 3: {
                const auto* interned = twk::TwkItemBase::InternName(name);
                const auto* other = twk::TwkItemBase::InternName(pool[pick(pool.size())]);
                // Both names can be the same, which tests the order within a batch. The vector is
                // built once and given to both items, so they receive the same random values.
                const std::vector<twk::TwkItemBase::InfoWrite> writes = {{interned, value(), pick(2) == 0}, {other, value(), pick(2) == 0}};
                item->SetInfos(writes);
                reference->SetInfos(writes);
                std::vector<const std::u16string*> asked;
                for (const auto& n : pool) asked.push_back(twk::TwkItemBase::InternName(n));
                EXPECT_EQ(item->HeldInfoMask(asked), reference->HeldInfoMask(asked));
                break;
            }
            case 4: {
                const int32_t v = static_cast<int32_t>(pick(4));
                item->SetProperty(name, v);
                refProps->SetProperty(name, v);
                break;
            }
            case 5:
                item->ClearProperty(name);
                refProps->ClearProperty(name);
                break;
            case 6:
                if (pick(10) == 0) {
                    item->ClearProperty();
                    refProps->ClearProperty();
                }
                break;
            case 7: {
                const std::vector<std::pair<const std::u16string*, int32_t>> flags = {{twk::TwkItemBase::InternName(name), 7}};
                item->SetProperties(flags);
                refProps->SetProperties(flags);
                break;
            }
            default:
                break;
            }
            // Every read agrees after every step.
            for (const std::u16string& n : pool) {
                libqz::qzValue a, b;
                // Both outputs start from the same number, so a failed read must also treat its
                // output alike on both sides.
                a.SetUInt32(12345);
                b.SetUInt32(12345);
                ASSERT_EQ(item->HasInfo(n), reference->HasInfo(n)) << round << " " << step;
                ASSERT_EQ(item->GetInfo(n, a), reference->GetInfo(n, b)) << round << " " << step;
                ASSERT_TRUE(same(a, b)) << round << " " << step;
                int32_t pa = -1, pb = -1;
                ASSERT_EQ(item->HasProperty(n), refProps->HasProperty(n));
                ASSERT_EQ(item->GetProperty(n, pa), refProps->GetProperty(n, pb));
                ASSERT_EQ(pa, pb);
            }
            const std::u16string& pattern = patterns[pick(patterns.size())];
            // The preset entry checks that names are appended to the list and do not replace it.
            std::vector<std::u16string> a = {u"kept"}, b = {u"kept"};
            item->GetInfoName(pattern, a);
            reference->GetInfoName(pattern, b);
            ASSERT_EQ(a, b) << round << " " << step;
            a = {}, b = {};
            item->GetPropertyName(pattern, a);
            refProps->GetPropertyName(pattern, b);
            ASSERT_EQ(a, b) << round << " " << step;
        }
        item->Release();
    }
}

int g_serverCalls = 0;
// Counts the call, logs one line and returns the pending code, which ends up as the result of the
// query.
HRESULT CountingServer(twk::TwkQueryInfoArgs& args)
{
    ++g_serverCalls;
    args.AddLog(u"server");
    return TWK_E_QUERYINFO_JOB;
}

TEST(TwkItemBase, QueryRoadTraceAndServerFallback)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    // Sets the reply for "Own" only; a query for another name comes back as not handled.
    item->Answer(u"Own", S_OK, twk_test::IntValue(1));

    {
        TwkQueryInfo q;
        ASSERT_TRUE(q.QueryInfo(u"Own", item.get()));
        EXPECT_EQ(q.log, (std::vector<std::u16string>{u"TwkItemBase.QueryInfo", u"TwkItemBase.QueryInfo: [Good]"}));
    }
    {
        // Without a query-info server the kind's code is the answer.
        TwkQueryInfo q;
        EXPECT_FALSE(q.QueryInfo(u"Other", item.get()));
        EXPECT_EQ(q.result, TWK_E_QUERYINFO_NOTHANDLED);
    }
    // The server is set for the class, so items that already exist use it too.
    twk::TwkItemBase::SetQueryInfoServer(&CountingServer);
    g_serverCalls = 0;
    {
        TwkQueryInfo q;
        EXPECT_TRUE(q.QueryInfo(u"Own", item.get()));  // answered by the kind: the server is not asked
        EXPECT_EQ(g_serverCalls, 0);
    }
    {
        TwkQueryInfo q;
        EXPECT_FALSE(q.QueryInfo(u"Other", item.get()));
        EXPECT_EQ(q.result, TWK_E_QUERYINFO_JOB);
        EXPECT_TRUE(q.IsPending());
        EXPECT_EQ(q.log.back(), u"server");
        // The item logs the hand-over before it calls the server, so that line comes just ahead of
        // the server's own.
        EXPECT_EQ(q.log[q.log.size() - 2], u"TwkItemBase.QueryInfo: -> QueryInfoServer");
    }
    twk::TwkItemBase::SetQueryInfoServer(nullptr);
    EXPECT_EQ(g_serverCalls, 1);
    // Four queries reached this item, yet it initialised only once.
    EXPECT_EQ(item->initializations.load(), 1);
}

TEST(TwkItemBase, InitialisesOnceUnderConcurrentQueries)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->SetInfo(u"File.Size", twk_test::IntValue(3));
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                TwkQueryInfo q;
                uint32_t n = 0;
                if (q.QueryInfo(u"File.Size", item.get()) && q.GetUInt(n) && n == 3) ++good;
                // Writes to ten property names run against the queries of the other threads, so
                // reads and writes of the same item overlap.
                item->SetProperty(u"p" + std::u16string(1, static_cast<char16_t>(u'a' + i % 10)), i);
            }
        });
    for (auto& t : threads) t.join();
    // Eight threads with 200 queries each, all of which must succeed with the value 3.
    EXPECT_EQ(good.load(), 1600);
    EXPECT_EQ(item->initializations.load(), 1);
}

TEST(TwkItemBase, RaisesOnlyQueryInfoEventsOnItsSignal)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    std::vector<uint32_t> raised;
    item->Connect([&](uint32_t code, void*) { raised.push_back(code); });
    // Only codes 200 to 203 may pass; 199 and 204 test the edges of that range.
    for (uint32_t code : {199u, 200u, 201u, 202u, 203u, 204u, 301u}) item->GetEventReceiver()->SendEvent(code, nullptr);
    EXPECT_EQ(raised, (std::vector<uint32_t>{200, 201, 202, 203}));
}

TEST(TwkQueryInfo, AccessorsByValueKindAndResult)
{
    struct Case {
        const char* what;
        HRESULT code;
        libqz::qzValue value;
        bool uintOk;
        bool stringOk;
        std::u16string text;
        bool boolOk;
    };
    libqz::qzValue blob;
    blob.SetBlob("ab", 2);
    libqz::qzValue dbl;
    dbl.SetDouble(7.9);
    // A number is given only for numeric kinds and a true bool only for a bool. Text succeeds for
    // every successful result but is empty unless the value is text. Code 1 counts as success
    // because an HRESULT fails only when negative, while the pending code is treated like a
    // failure.
    const Case cases[] = {
        {"int", S_OK, twk_test::IntValue(5), true, true, u"", false},
        {"double", 1, dbl, true, true, u"", false},
        {"text", S_OK, twk_test::WideValue(u"x"), false, true, u"x", false},
        {"bool", S_OK, twk_test::BoolValue(true), false, true, u"", true},
        {"blob", S_OK, blob, false, true, u"", false},
        {"empty", S_OK, libqz::qzValue(), false, true, u"", false},
        {"failure", E_FAIL, twk_test::WideValue(u"x"), false, false, u"unchanged", false},
        {"pending", TWK_E_QUERYINFO_JOB, twk_test::IntValue(5), false, false, u"unchanged", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        item->Answer(u"N", c.code, c.value);
        TwkQueryInfo q;
        // Shows whether GetStringResult wrote to the field: a success overwrites it, if only with
        // empty text, and a failed or pending result leaves it.
        q.stringResult = u"unchanged";
        q.QueryInfo(u"N", item.get());
        uint32_t u = 0;
        EXPECT_EQ(q.GetUInt(u), c.uintOk);
        EXPECT_EQ(q.GetStringResult(), c.stringOk);
        EXPECT_EQ(q.stringResult, c.text);
        EXPECT_EQ(q.GetBoolResult(), c.boolOk);
    }
}

TEST(TwkQueryInfo, HoldsItsItemUntilClearAndLogsANullItem)
{
    // Held as a plain pointer, so the counts below are this test's one reference plus the query's.
    TestItem* item = TestItem::Make();
    std::vector<std::u16string> lines;
    twk::SetLogSink([&](const std::u16string& t) { lines.push_back(t); });
    {
        TwkQueryInfo q;
        q.QueryInfoWithFlags(u"N", 0, item);
        EXPECT_EQ(item->RefCount(), 2);
        EXPECT_EQ(q.GetItem(), item);
        q.Clear();
        EXPECT_EQ(item->RefCount(), 1);
        // Clear returns to the JOB flag and does not keep the 0 passed to the query before it.
        EXPECT_EQ(q.flags, twk::TWK_QUERYINFO_FLAG_JOB);
        // With explicit flags a null item fails without a log line; the plain QueryInfo below does
        // log one.
        EXPECT_FALSE(q.QueryInfoWithFlags(u"N", 0, nullptr));
        EXPECT_TRUE(lines.empty());
        // A positive code reads as success, so it would hide the failure if the next call did not
        // overwrite it.
        q.result = 123;
        EXPECT_FALSE(q.QueryInfo(u"N", nullptr));
        EXPECT_EQ(q.result, E_INVALIDARG);  // never left at an earlier success
        q.QueryInfoImmediate(u"N", item);
        EXPECT_EQ(item->RefCount(), 2);
    }
    EXPECT_EQ(item->RefCount(), 1);  // the destructor gave it back
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"error:TwkQueryInfo.QueryInfo"}));
    // Just two entries, because the queries with a null item never reached this one.
    EXPECT_EQ(item->FlagsSeen(), (std::vector<uint32_t>{0, twk::TWK_QUERYINFO_FLAG_IMMEDIATE}));

    TwkQueryInfo staircase;
    staircase.name = u"Q";
    // Each further entry is indented two more blanks on output: 2 for "a1", 4 for "b" and 6 for
    // "c". The opening and closing lines are not indented.
    staircase.AddLog(u"a%d", 1);
    staircase.AddLog(u"b");
    staircase.AddLog(u"c");
    lines.clear();
    staircase.OutputLog();
    // The sink writes to the local list, so it has to be removed before that list goes out of
    // scope.
    twk::SetLogSink(nullptr);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"debug:<TwkQueryInfoArgs.OutputLog name[Q]>", u"debug:  a1",
                                                  u"debug:    b", u"debug:      c", u"debug:</TwkQueryInfoArgs.OutputLog>"}));
    item->Release();
}

}  // namespace
