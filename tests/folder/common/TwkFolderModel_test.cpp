// The identities, flags and item behaviour that every folder kind shares, on the fake kind.

#include "folder/common/TwkFolder.h"

#include "support/fake_folder.h"
#include "core/base/TwkNumbering.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkXFactory.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using twk_test::FakeFolder;
using twk_test::FakeItem;

// Each check compares the text that qzGuidText builds from a type's kId with a fixed literal, so a
// change to an identifier or to its text form fails here.
TEST(FolderModel, IdTextsOfTheModelsIdentifiers)
{
    EXPECT_STREQ(libqz::qzGuidText<twk::TwkFolder::kId>(), "0xae358e45-0xfb0a-0x4d4a-0x8a0x7d-0x830x830xa40xad0x440x2e");
    EXPECT_STREQ(libqz::qzGuidText<twk::TwkXFolder::kId>(), "0xaaa63178-0x6659-0x453a-0xb40x8c-0xaf0x530x2f0x130x90x56");
    EXPECT_STREQ(libqz::qzGuidText<twk::TwkXItem::kId>(), "0xb687b527-0xb293-0x48e9-0x810x1b-0x4d0x7e0x750x630x9f0x9f");
    EXPECT_STREQ(libqz::qzGuidText<twk::TwkItemBase::kId>(), "0x404742f3-0x2105-0x4018-0x980x7e-0xa10x680x940xa30x160xb2");
    EXPECT_STREQ(libqz::qzGuidText<twk::TwkXFolderFactory::kId>(), "0xa6ae15b7-0xf2d1-0x4be7-0xa50x3-0x460x270x440x680xb30xeb");
    EXPECT_STREQ(libqz::qzGuidText<twk::TwkXItemFactory::kId>(), "0x8b44a9b2-0xca47-0x4960-0xb90x39-0x6a0xea0xb30xc90xbd0x6c");
    EXPECT_STREQ(libqz::qzGuidText<twk::TwkXNumbering::kId>(), "0x45f5507a-0x5069-0x4f26-0x8f0x84-0x130xab0xe70x970x7d0x74");
    EXPECT_STREQ(libqz::qzGuidText<twk::TwkNumbering::kId>(), "0x96d9b30a-0x99f2-0x4b1b-0x8f0x3b-0x630x960x40xb60x130xbd");
}

// Asks `object` for `id`: a match hands out the expected face with one reference more; no match
// gives E_NOINTERFACE, leaves the out pointer alone and the count unchanged.
template <class Object>
void ExpectAnswers(Object* object, libqz::qzXUnknown* face, const libqz::qzGuid& id, const void* expected)
{
    // The count is taken first because the checks below are relative to it, so the helper works
    // for an object with any number of references.
    const int32_t before = object->RefCount();
    // A non-null marker shows whether a failed query wrote to the out pointer; starting from null,
    // a query that cleared it would go unnoticed.
    void* out = reinterpret_cast<void*>(0x1);
    const HRESULT hr = face->QueryInterface(id, &out);
    // A null `expected` stands for "no match". It returns early because a failed query added no
    // reference to give back.
    if (!expected) {
        EXPECT_EQ(hr, E_NOINTERFACE);
        EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
        EXPECT_EQ(object->RefCount(), before);
        return;
    }
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(object->RefCount(), before + 1);
    // Gives back the reference the query added, so the count is at `before` again and calls can
    // follow one another on the same object.
    object->Release();
}

TEST(FolderModel, QueryInterfaceAnswersTheClassThenItsInterfaceChain)
{
    FakeFolder* folder = FakeFolder::Make();
    twk::TwkXFolder* folderFace = folder;
    const libqz::qzGuid unknownId{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Expected addresses are compared as raw void pointers, so each argument is first cast to the
    // base the answer must point at. The class's own identifier is expected to yield the qzObject
    // base, not the most derived pointer.
    ExpectAnswers(folder, folderFace, FakeFolder::kId, static_cast<libqz::qzObject*>(folder));
    ExpectAnswers(folder, folderFace, twk::TwkFolder::kId, static_cast<twk::TwkFolder*>(folder));
    ExpectAnswers(folder, folderFace, twk::TwkXFolder::kId, folderFace);
    ExpectAnswers(folder, folderFace, twk::TwkXUnknown::kId, static_cast<twk::TwkXUnknown*>(folderFace));
    ExpectAnswers(folder, folderFace, libqz::qzObject::kId, static_cast<libqz::qzObject*>(folder));
    ExpectAnswers(folder, folderFace, twk::TwkXItem::kId, nullptr);
    ExpectAnswers(folder, folderFace, unknownId, nullptr);
    EXPECT_STREQ(folderFace->GetInterfaceId(), libqz::qzGuidText<FakeFolder::kId>());

    FakeItem* item = FakeItem::Make(u"a");
    twk::TwkXItem* itemFace = item;
    ExpectAnswers(item, itemFace, FakeItem::kId, static_cast<libqz::qzObject*>(item));
    ExpectAnswers(item, itemFace, twk::TwkItemBase::kId, static_cast<twk::TwkItemBase*>(item));
    ExpectAnswers(item, itemFace, twk::TwkXItem::kId, itemFace);
    ExpectAnswers(item, itemFace, twk::TwkXUnknown::kId, static_cast<twk::TwkXUnknown*>(itemFace));
    ExpectAnswers(item, itemFace, twk::TwkXFolder::kId, nullptr);
    ExpectAnswers(item, itemFace, unknownId, nullptr);
    item->Release();
    folder->Release();
}

TEST(FolderModel, ConflictFlagsAndEraseModesHaveOneOrderOfPrecedence)
{
    // Bit 1 wins over bit 4, and bit 4 over bit 2: 6 is 4 + 2 and gives rename, 7 adds bit 1 and
    // gives skip. With none of the three set, as in 0 or 8, the answer is ask.
    const std::pair<uint32_t, uint32_t> conflicts[] = {
        {0, twk::TWK_CONFLICT_ASK},
        {1, twk::TWK_CONFLICT_SKIP},
        {2, twk::TWK_CONFLICT_OVERWRITE},
        {4, twk::TWK_CONFLICT_RENAME},
        {5, twk::TWK_CONFLICT_SKIP},
        {6, twk::TWK_CONFLICT_RENAME},
        {7, twk::TWK_CONFLICT_SKIP},
        {3, twk::TWK_CONFLICT_SKIP},
        {8, twk::TWK_CONFLICT_ASK},
    };
    for (const auto& [flags, want] : conflicts) EXPECT_EQ(twk::ResolveConflictFlags(flags), want) << flags;

    // The lowest set bit from 2 to 32 wins: 0x3C is 4 + 8 + 16 + 32 and gives 4. Bits 1 and 0x40
    // select nothing, so 3 gives 2 and 0x40 alone gives 0.
    const std::pair<uint32_t, uint32_t> erase[] = {
        {0, 0},
        {1, 0},
        {2, 2},
        {3, 2},
        {0x3E, 2},
        {0x3C, 4},
        {0x38, 8},
        {0x30, 16},
        {0x20, 32},
        {0x40, 0},
    };
    for (const auto& [flags, want] : erase) EXPECT_EQ(twk::SelectEraseMode(flags), want) << flags;
    twk::TwkCreateItemArgs args;
    args.sizeLow = 5;
    args.sizeHigh = 1;
    // The high half counts in units of 2^32: 1 * 0x100000000 + 5.
    EXPECT_EQ(args.Size(), 0x100000005ull);
}

TEST(ItemModel, MapsAnswerAsTheKindsExpect)
{
    FakeItem* item = FakeItem::Make(u"x");
    item->SetInfo(u"X", libqz::qzValue());
    libqz::qzValue value;
    value.SetInt32(9);
    EXPECT_TRUE(item->HasInfo(u"X"));
    EXPECT_FALSE(item->GetInfo(u"X", value));  // held but empty
    // Set again because the lookup of the empty entry may have changed it; the check for 9 then
    // concerns the absent name alone.
    value.SetInt32(9);
    EXPECT_FALSE(item->GetInfo(u"Absent", value));
    EXPECT_EQ(value.ToInt32(), 9);  // untouched

    libqz::qzValue size;
    size.SetUInt64(10);
    item->SetInfo(u"File.Size", size);
    item->SetInfo(u"Name", size);
    std::vector<std::u16string> names;
    item->GetInfoName(u"File.*", names);
    // "Name" and "X" are held too but do not match the pattern. "File.Name" is listed although
    // this test never sets it.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"File.Name", u"File.Size"}));
    item->GetInfoName(u"file.*", names);  // appended again, without regard to case
    // Two names from the first call plus the same two again; the list is not emptied by the call,
    // hence the clear before the next listing.
    EXPECT_EQ(names.size(), 4u);

    // Set in the order b, a but expected as a, b, so the listing does not follow insertion order.
    item->SetProperty(u"b", 2);
    item->SetProperty(u"a", 1);
    names.clear();
    item->GetPropertyName(u"*", names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b"}));
    item->ClearProperty(u"a");
    EXPECT_FALSE(item->HasProperty(u"a"));
    item->ClearProperty();
    EXPECT_FALSE(item->HasProperty(u"b"));
    item->ClearInfo(u"Name");
    EXPECT_FALSE(item->HasInfo(u"Name"));
    // Clearing by name removes that entry only; the call without a name below removes the rest.
    EXPECT_TRUE(item->HasInfo(u"File.Size"));
    item->ClearInfo();
    EXPECT_FALSE(item->HasInfo(u"File.Size"));
    item->Release();
}

// An item kind that keeps every answer of the base.
class PlainItem : public libqz::qzObjectRoot<PlainItem, twk::TwkItemBase> {
public:
    static constexpr libqz::qzGuid kId{0x3B5E7A10, 0x52C8, 0x4E19, {0xA4, 0x6D, 0x0F, 0x21, 0x98, 0xC3, 0x7E, 0x45}};
    using qzObjectRoot::qzObjectRoot;
};

TEST(ItemModel, BaseComparesByItemId)
{
    PlainItem* a = QZ_NEW(PlainItem, 3u);
    PlainItem* b = QZ_NEW(PlainItem, 7u);
    // The items carry the ids 3 and 7, so the smaller one sorts first and swapping the operands
    // flips the sign.
    EXPECT_EQ(a->Compare(b), -1);
    EXPECT_EQ(b->Compare(a), 1);
    EXPECT_EQ(a->Compare(a), 0);
    std::u16string key;
    EXPECT_FALSE(a->GetCompareKey(key));  // the folder compares such items one by one
    a->Release();
    b->Release();
}

TEST(ItemModel, EightFirstQueriesAtOnceInitialiseOnce)
{
    // An item has only one first query, so each round needs a new item to give the threads another
    // chance to collide.
    for (int round = 0; round < 20; ++round) {
        FakeItem* item = FakeItem::Make(u"name");
        std::atomic<int> waiting{0};
        std::atomic<int> answered{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                // Each thread reports in and then spins until all eight have, so the queries start
                // nearly together. Without this, an early thread could finish the initialisation
                // before the others exist.
                ++waiting;
                while (waiting.load() < 8) std::this_thread::yield();
                // Query and text belong to the thread; the item and the two counters are all that
                // is shared.
                twk::TwkQueryInfo query;
                std::u16string text;
                // Counts a thread only if the query succeeds, yields a string and the text is
                // right, so a thread that saw a half-initialised item would leave the total below
                // 8.
                if (query.QueryInfo(u"Fake.Name", item) && query.GetString(text) && text == u"name") ++answered;
            });
        // The threads use the item and the counters by reference, so all must have ended before
        // the totals are read and the item is released.
        for (auto& t : threads) t.join();
        EXPECT_EQ(item->initializations.load(), 1);
        EXPECT_EQ(answered.load(), 8);
        item->Release();
    }
}

}  // namespace
