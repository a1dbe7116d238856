// Item filters over a folder of the tests' own kind: which items qualify, the chain of filters,
// and a value that never arrives failing within the filter's wait budget.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ui/view/TwkItemFilter.h"
#include "ui/view/view_helper_fixture.h"

using namespace std::chrono_literals;

namespace {

using FilterItem = twk_test::HelperItem;

// Each test starts with an open document on one folder with two items: index 0 is "a" with size
// 10, index 1 is "b" with size 20. The expectations below rely on that order and those sizes.
class ItemFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = twk_test::FakeFolder::Make(u"fake:filters");
        for (auto [name, size] : {std::pair{u"a", 10}, std::pair{u"b", 20}}) {
            FilterItem* item = FilterItem::Make(name, size);
            folder->AddItem(item);
            items.push_back(item);
        }
        document.SetFolder(folder);
    }
    void TearDown() override
    {
        // The document lets go of the folder before the folder is closed and released, so it is
        // not left pointing at a closed one.
        document.SetFolder(nullptr);
        folder->Close();
        folder->Release();
        // Gives back the reference the fixture kept from Make; the vector holds raw pointers and
        // releases nothing itself.
        for (FilterItem* item : items) item->Release();
    }
    // n is not range-checked: only 0 and 1 are valid, and only after SetUp has filled the vector.
    uint32_t Id(size_t n) { return items[n]->GetItemId(); }

    // The returned filter carries its creation reference, so the caller must call Release on it
    // once. The same goes for Prop.
    static twk::TwkInfoItemFilter* Info(const std::u16string& name, const libqz::qzValue& value)
    {
        auto* filter = QZ_NEW(twk::TwkInfoItemFilter);
        filter->name = name;
        filter->value = value;
        return filter;
    }
    static twk::TwkPropItemFilter* Prop(const std::u16string& name, int32_t value)
    {
        auto* filter = QZ_NEW(twk::TwkPropItemFilter);
        filter->name = name;
        filter->value = value;
        return filter;
    }

    twk_test::FakeFolder* folder = nullptr;
    std::vector<FilterItem*> items;
    twk::CTwkDoc document;
};

libqz::qzValue Int(int32_t v)
{
    libqz::qzValue value;
    value.SetInt32(v);
    return value;
}
// Holds the same number as Int would, but in a narrower kind, to show that 10 matches 10 across
// integer widths.
libqz::qzValue UInt8(uint8_t v)
{
    libqz::qzValue value;
    value.SetUInt8(v);
    return value;
}
libqz::qzValue Text(const char16_t* v)
{
    libqz::qzValue value;
    value.SetWideString(v);
    return value;
}

TEST_F(ItemFilterTest, InfoFilterComparesOneValueOfTheSameKind)
{
    // The sum lies above both ids unless it wraps, so it names neither item: ids 1 and 2 would
    // give 103.
    const uint32_t unknownId = Id(0) + Id(1) + 100;
    struct Case {
        const char* what;
        std::u16string name;
        libqz::qzValue value;
        // Expected result for item 0, whose size is 10 and whose title is "a"; the next field is
        // the expectation for the unknown id.
        bool firstQualifies;
        bool unknownQualifies;
    } cases[] = {
        {"equal number", u"Size", Int(10), true, false},
        {"other numeric width", u"Size", UInt8(10), true, false},
        {"different number", u"Size", Int(11), false, false},
        {"text against a number", u"Size", Text(u"10"), false, false},
        {"equal text", u"Title", Text(u"a"), true, false},
        {"number against a text", u"Title", Int(0), false, false},
        {"name the item does not answer", u"Missing", Int(10), false, false},
        {"empty stored value", u"Size", libqz::qzValue(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        twk::TwkInfoItemFilter* filter = Info(c.name, c.value);
        EXPECT_EQ(filter->Test(&document, Id(0)), c.firstQualifies);
        EXPECT_EQ(filter->Test(&document, unknownId), c.unknownQualifies);
        filter->Release();
    }
}

TEST_F(ItemFilterTest, PropertyFilterNeedsThePropertyItself)
{
    // The two items get opposite values, so a filter that ignored the stored number would fail one
    // of the first two rows.
    items[0]->SetProperty(u"Private.Select", 1);
    items[1]->SetProperty(u"Private.Select", 0);
    struct Case {
        const char* what;
        std::u16string name;
        int32_t value;
        bool first, second;
    } cases[] = {
        {"set to 1", u"Private.Select", 1, true, false},
        {"set to 0", u"Private.Select", 0, false, true},
        // Neither item ever had it: a stored 0 does not make a missing property qualify.
        {"never set, stored 0", u"Private.Focus", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        twk::TwkPropItemFilter* filter = Prop(c.name, c.value);
        EXPECT_EQ(filter->Test(&document, Id(0)), c.first);
        EXPECT_EQ(filter->Test(&document, Id(1)), c.second);
        EXPECT_FALSE(filter->Test(&document, Id(0) + Id(1) + 100)) << "unknown id";
        EXPECT_FALSE(filter->Test(nullptr, Id(0))) << "no document";
        filter->Release();
    }
    twk::CTwkDoc empty;  // a tab without a folder
    twk::TwkPropItemFilter* filter = Prop(u"Private.Select", 1);
    EXPECT_FALSE(filter->Test(&empty, Id(0)));
    filter->Release();
}

TEST_F(ItemFilterTest, NextFilterIsKeptAgainstNullAndReleasedWhenReplaced)
{
    items[0]->SetProperty(u"Private.Select", 1);
    twk::TwkPropItemFilter* head = Prop(u"Private.Select", 1);
    EXPECT_FALSE(head->HasNext());
    EXPECT_FALSE(head->TestNext(&document, Id(0))) << "no next filter";

    // Sizes 10 and 20 each fit exactly one item, so whichever item passes TestNext tells which
    // filter is linked at that moment.
    twk::TwkInfoItemFilter* sizeTen = Info(u"Size", Int(10));
    twk::TwkInfoItemFilter* sizeTwenty = Info(u"Size", Int(20));
    head->SetNext(sizeTen);
    // One reference belongs to the test and one to the head.
    EXPECT_EQ(sizeTen->RefCount(), 2);
    // Passing null does not clear the link: the size 10 filter stays and goes on deciding,
    // accepting item 0 and refusing item 1.
    head->SetNext(nullptr);
    EXPECT_TRUE(head->HasNext());
    EXPECT_TRUE(head->TestNext(&document, Id(0)));
    EXPECT_FALSE(head->TestNext(&document, Id(1)));
    // Test never consults the chain.
    EXPECT_FALSE(head->Test(&document, Id(1)));

    // Replacing the link drops the head's reference to the old filter, taking its count from 2
    // back to 1, and the accepted item switches from 0 to 1.
    head->SetNext(sizeTwenty);
    EXPECT_EQ(sizeTen->RefCount(), 1);
    EXPECT_FALSE(head->TestNext(&document, Id(0)));
    EXPECT_TRUE(head->TestNext(&document, Id(1)));
    // This is the head's last reference; its end also frees its hold on the linked filter, leaving
    // only the test's own.
    head->Release();
    EXPECT_EQ(sizeTwenty->RefCount(), 1);
    sizeTen->Release();
    sizeTwenty->Release();
}

TEST_F(ItemFilterTest, ValueThatStaysPendingFailsWithinTheWaitBudget)
{
    libqz::qzValue yes;
    yes.SetBool(true);
    twk::TwkInfoItemFilter* filter = Info(u"Stuck", yes);
    EXPECT_EQ(filter->WaitBudget(), twk::TwkInfoItemFilter::kDefaultWaitBudget);
    // The budget must be shortened before the first Test, since the waiting starts there.
    filter->SetWaitBudget(300ms);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(filter->Test(&document, Id(0)));
    // Once the budget is spent the next undecided item does not wait at all.
    EXPECT_FALSE(filter->Test(&document, Id(1)));
    // Covers both Test calls, because the budget is shared by the filter's calls rather than
    // renewed for each item.
    const auto took = std::chrono::steady_clock::now() - started;
    // Set a little under the 300 ms budget to leave room for timer slack, while still proving that
    // the filter did wait.
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 15s);  // far below the query's own limit of minutes
    filter->Release();
}

TEST_F(ItemFilterTest, ValueDecidedWhileWaitingStillQualifies)
{
    libqz::qzValue yes;
    yes.SetBool(true);
    twk::TwkInfoItemFilter* filter = Info(u"Ready", yes);
    // The value turns ready only after two queries have been counted, so the first query finds it
    // pending and Test can succeed only by asking again.
    std::thread later([&] {
        while (items[0]->readyQueries.load() < 2) std::this_thread::sleep_for(5ms);
        items[0]->ready = true;
    });
    EXPECT_TRUE(filter->Test(&document, Id(0)));
    // The thread reads the fixture's items by reference, so it has to finish before TearDown
    // releases them.
    later.join();
    filter->Release();
}

TEST(ItemFilterIds, TextIdsAndQueryOrder)
{
    // The comparison is character by character, so a change in either the id or its text format
    // fails here.
    EXPECT_STREQ(libqz::qzGuidText<twk::TwkXItemFilter::kId>(),
                 "0xc4458a25-0xb6d2-0x4342-0x9f0x77-0x520x830xf40x4f0x3c0xc7");
    EXPECT_STREQ(libqz::qzGuidText<twk::TwkInfoItemFilter::kId>(),
                 "0xaa6dcc67-0x242f-0x492e-0x960x9c-0xf60xf30x3d0x460x4a0x47");
    EXPECT_STREQ(libqz::qzGuidText<twk::TwkPropItemFilter::kId>(),
                 "0x56b094dd-0x3138-0x455b-0x910x2-0x130x120x8e0x40x630x93");
    auto* filter = QZ_NEW(twk::TwkPropItemFilter);
    void* out = nullptr;
    ASSERT_EQ(filter->QueryInterface(twk::TwkXItemFilter::kId, &out), S_OK);
    // The cast matters because a base part may sit at another address than the whole object; the
    // query must return the base's address for the cast on the next line to be valid.
    EXPECT_EQ(out, static_cast<twk::TwkXItemFilter*>(filter));
    static_cast<twk::TwkXItemFilter*>(out)->Release();
    ASSERT_EQ(filter->QueryInterface(twk::TwkPropItemFilter::kId, &out), S_OK);
    static_cast<libqz::qzObject*>(out)->Release();
    // A refused query must not add a reference. The count goes 1, 2, 1, 2, 1 over the two
    // successful queries and their releases, and stays at 1 here.
    EXPECT_EQ(filter->QueryInterface(twk::TwkInfoItemFilter::kId, &out), E_NOINTERFACE);
    EXPECT_EQ(filter->RefCount(), 1);
    filter->Release();
}

}  // namespace
