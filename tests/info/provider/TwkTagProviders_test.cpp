/*
 * Checks how File.IsDir, File.IsFile and File.IsDrive are derived from an item's attributes and
 * parse name, and how File.Tag is joined from File.SmartTag and File.ManualTag. The tests install
 * providers in a local server, put values or job states on a TestItem and ask through
 * TwkQueryInfo. On an item, the property under a value's name is 0 while its job runs and 1 once
 * it is done, and the info under that name holds the value. The last test replaces the hand-set
 * states with real stores and a task manager, then polls until the jobs have filled the item.
 */
#include "info/provider/TwkItemAttrInfoProvider.h"
#include "info/provider/TwkItemTagInfoProvider.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "libqz/qzRefPtr.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkAppFolders.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkFileInfoServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/settings/TwkSmartTagServer.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/tasks/job_test_util.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"

namespace {

using twk::TwkQueryInfo;
using twk_test::InstalledServer;
using twk_test::TestItem;

libqz::qzValue UInt(uint32_t n)
{
    libqz::qzValue v;
    v.SetUInt32(n);
    return v;
}

using TwkItemAttrInfoProviderTest = twk_test::TempDirTest;

TEST_F(TwkItemAttrInfoProviderTest, FactsFromTheAttributesAndTheParseName)
{
    libqz::qzRefPtr<twk::TwkItemAttrInfoProvider> attr(QZ_NEW(twk::TwkItemAttrInfoProvider));
    // Answers "job needed" for attributes that are not on the item.
    libqz::qzRefPtr<twk_test::FakeProvider> attributes(twk_test::FakeProvider::Make(u"File.Attribute"));
    // Declared after the providers, so the server is destroyed before the references that keep
    // them alive.
    InstalledServer road({attr.get(), attributes.get()});
    libqz::qzRefPtr<TestItem> folder(TestItem::Make(1));
    // 0x10 is the directory bit. The extra 0x01 makes the value 0x11, so a provider that compared
    // the whole number with 0x10 instead of masking the bit would fail here.
    folder->SetInfo(u"File.Attribute", UInt(0x10 | 0x01));
    folder->SetInfo(u"File.ParseName", twk_test::WideValue(u"/"));
    libqz::qzRefPtr<TestItem> file(TestItem::Make(2));
    file->SetInfo(u"File.Attribute", UInt(0x20));
    // The parse name is a directory that exists on disk, yet the item has to count as a file: the
    // attribute 0x20, which lacks the directory bit, decides that and not the file system.
    file->SetInfo(u"File.ParseName", twk_test::WideValue(platform::Utf8ToUtf16(dir().string())));
    libqz::qzRefPtr<TestItem> proc(TestItem::Make(3));
    // No attribute is set on this item, so a File.IsDrive answer that waited for File.Attribute
    // would come back as pending and fail the case. The parse name alone has to be enough.
    proc->SetInfo(u"File.ParseName", twk_test::WideValue(u"/proc/"));
    struct Case {
        TestItem* item;
        const char16_t* name;
        bool expected;
    } cases[] = {
        // clang-format off
        {folder.get(), u"File.IsDir", true},      {folder.get(), u"File.IsFile", false},
        {folder.get(), u"File.IsDirectory", true},  // a name that goes on after a key is that key
        {file.get(), u"File.IsDir", false},       {file.get(), u"File.IsFile", true},
        {folder.get(), u"File.IsDrive", true},    {file.get(), u"File.IsDrive", false},
        {proc.get(), u"File.IsDrive", true},      // a mount point is a root
    };
    // clang-format on
    for (const auto& c : cases) {
        // A new query for each case, so an answer left from the case before cannot satisfy the
        // checks.
        TwkQueryInfo q;
        EXPECT_TRUE(q.QueryInfoWithFlags(c.name, 0, c.item)) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        EXPECT_TRUE(q.GetBoolResult());
        EXPECT_EQ(q.boolResult, c.expected) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
    // A pending attribute is answered as pending at once: a filter's peek never waits here.
    libqz::qzRefPtr<TestItem> waiting(TestItem::Make(4));
    TwkQueryInfo q;
    EXPECT_FALSE(q.QueryInfoWithFlags(u"File.IsDir", 0, waiting.get()));
    EXPECT_EQ(q.result, TWK_E_QUERYINFO_JOB);
    EXPECT_TRUE(q.value.IsEmpty());
    // The fake provider counts the jobs it makes; zero shows that the question about the attribute
    // was passed on as a peek and started nothing.
    EXPECT_EQ(attributes->created.load(), 0);
    // No item: refused.
    twk::TwkQueryInfoArgs none;
    none.name = u"File.IsDir";
    // Asks the provider directly instead of through the server, so the refusal is its own.
    EXPECT_EQ(attr->QueryInfo(none), E_INVALIDARG);
}

// Puts a tag part on the item: its job done with a value, done without one, or still running.
enum class Part { Running,
                  Absent,
                  EmptyValue };
// Absent and EmptyValue both mark the job done and differ in the info: Absent stores none,
// EmptyValue stores a qzValue without content. The joined tag treats the first as empty text and
// the second as a failure.
void Put(TestItem* item, const char16_t* name, Part state)
{
    item->SetProperty(name, state == Part::Running ? 0 : 1);
    if (state == Part::EmptyValue) item->SetInfo(name, libqz::qzValue());
}
void Put(TestItem* item, const char16_t* name, const char16_t* text)
{
    item->SetProperty(name, 1);
    item->SetInfo(name, twk_test::WideValue(text));
}

TEST(TwkItemTagInfoProvider, JoinsTheSmartAndTheManualTags)
{
    // The providers get no stores here, because the cases put the state of both parts on the item
    // before File.Tag is asked for.
    libqz::qzRefPtr<twk::TwkItemSmartTagInfoProvider> smart(QZ_NEW(twk::TwkItemSmartTagInfoProvider));
    libqz::qzRefPtr<twk::TwkItemManualTagInfoProvider> manual(QZ_NEW(twk::TwkItemManualTagInfoProvider));
    libqz::qzRefPtr<twk::TwkItemTagInfoProvider> tag(QZ_NEW(twk::TwkItemTagInfoProvider));
    InstalledServer road({smart.get(), manual.get(), tag.get()});

    // The expected text is the smart part, one space, then the manual part, so "a b " and "x" give
    // "a b  x" with two spaces. Without a smart part the space is left out too, and "x" stays "x".
    // The text is compared just for S_OK cases.
    struct Case {
        std::function<void(TestItem*)> setUp;
        HRESULT result;
        std::u16string_view text;
    } cases[] = {
        // Smart tags still being computed: pending, even with the manual tags known.
        {[](TestItem* i) { Put(i, u"File.SmartTag", Part::Running); Put(i, u"File.ManualTag", u"m"); },
         TWK_E_QUERYINFO_INCOMPLETE, u""},
        {[](TestItem* i) { Put(i, u"File.SmartTag", u"a "); Put(i, u"File.ManualTag", u""); }, S_OK, u"a  "},
        {[](TestItem* i) { Put(i, u"File.SmartTag", u""); Put(i, u"File.ManualTag", u"x y"); }, S_OK, u"x y"},
        {[](TestItem* i) { Put(i, u"File.SmartTag", u"a b "); Put(i, u"File.ManualTag", u"x"); }, S_OK, u"a b  x"},
        // A part whose job ended without a value counts as empty.
        {[](TestItem* i) { Put(i, u"File.SmartTag", Part::Absent); Put(i, u"File.ManualTag", u"x"); }, S_OK, u"x"},
        {[](TestItem* i) { Put(i, u"File.SmartTag", u"a "); Put(i, u"File.ManualTag", Part::Absent); }, S_OK, u"a  "},
        {[](TestItem* i) { Put(i, u"File.SmartTag", u"a "); Put(i, u"File.ManualTag", Part::Running); },
         TWK_E_QUERYINFO_INCOMPLETE, u""},
        // A stored empty value (an item without address) is a failure of that part.
        {[](TestItem* i) { Put(i, u"File.SmartTag", u"a "); Put(i, u"File.ManualTag", Part::EmptyValue); }, E_FAIL, u""},
    };
    uint32_t id = 10;
    for (const auto& c : cases) {
        // Job states stay on an item, so each case needs one of its own.
        libqz::qzRefPtr<TestItem> item(TestItem::Make(id++));
        c.setUp(item.get());
        TwkQueryInfo q;
        // The return value is left aside because pending and failing answers are expected too; the
        // exact code is in q.result.
        q.QueryInfoWithFlags(u"File.Tag", 0, item.get());
        EXPECT_EQ(q.result, c.result) << id;
        if (c.result == S_OK) {
            ASSERT_TRUE(q.GetStringResult());
            EXPECT_EQ(q.stringResult, c.text) << id;
        }
    }
    // A peek before any job ran: "job needed", and nothing is made.
    libqz::qzRefPtr<TestItem> fresh(TestItem::Make(99));
    TwkQueryInfo peek;
    peek.QueryInfoWithFlags(u"File.ManualTag", 0, fresh.get());
    EXPECT_EQ(peek.result, TWK_E_QUERYINFO_JOB);
    // A property here would mark the job as running or done, although none was started.
    EXPECT_FALSE(fresh->HasProperty(u"File.ManualTag"));
}

// Real stores in the temporary directory plus a task manager, for tests where jobs have to fetch
// the tags. The providers receive plain pointers to the stores, so the fixture has to outlive
// their use.
class TagJobsTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        folders_.data = platform::Utf8ToUtf16(dir().string());
        folders_.program = folders_.data + u"/";
        fileInfo_ = std::make_unique<twk::TwkFileInfoServer>(folders_.data);
        ASSERT_TRUE(fileInfo_->Open());
        smartTags_ = std::make_unique<twk::TwkSmartTagServer>(folders_);
        tasks_.Start(2);
    }
    void TearDown() override
    {
        // The task manager ends first because manual-tag jobs read fileInfo_, and the store closes
        // before the directory it lives in is torn down.
        tasks_.Term();
        fileInfo_->Close();
        TempDirTest::TearDown();
    }
    void AddSmartTag(const char16_t* name, const char16_t* query)
    {
        auto tag = std::make_shared<twk::TwkSmartTag>();
        // A failed ASSERT leaves just this helper: the tag is not appended, but the calling test
        // goes on.
        ASSERT_TRUE(tag->Set(name, query));
        smartTags_->Append(tag);
    }

    twk::TwkAppFolders folders_;
    std::unique_ptr<twk::TwkFileInfoServer> fileInfo_;
    std::unique_ptr<twk::TwkSmartTagServer> smartTags_;
    twk::TwkTaskManager tasks_;
};

TEST_F(TagJobsTest, OneQueryQueuesBothJobsAndTheTagsArriveFromTheStores)
{
    libqz::qzValue manualTags;
    manualTags.SetWideString(u"赤 青");
    // Stored under the path the item later carries as Private.Address; the two have to match for
    // the manual tags to be found.
    ASSERT_EQ(fileInfo_->AddValue(u"/photos/a.txt", u"Tag", manualTags), S_OK);
    // The item has size 100 and the name a.txt, so "a" matches (100 > 10), "b" matches *.txt, and
    // "big" does not (100 > 1000000 is false).
    AddSmartTag(u"a", u"$.File.Size > 10");
    AddSmartTag(u"b", u"$.File.Name LIKE *.txt");
    AddSmartTag(u"big", u"$.File.Size > 1000000");
    AddSmartTag(u"self", u"$.File.Tag FIND 赤");         // reads the tags themselves: never matches, never waits
    AddSmartTag(u"canon", u"$.File.Exif.Make = Canon");  // its value needs a job of its own

    libqz::qzRefPtr<twk::TwkItemSmartTagInfoProvider> smart(QZ_NEW(twk::TwkItemSmartTagInfoProvider, smartTags_.get()));
    libqz::qzRefPtr<twk::TwkItemManualTagInfoProvider> manual(QZ_NEW(twk::TwkItemManualTagInfoProvider, fileInfo_.get()));
    libqz::qzRefPtr<twk::TwkItemTagInfoProvider> tag(QZ_NEW(twk::TwkItemTagInfoProvider));
    libqz::qzRefPtr<twk_test::FakeProvider> exif(twk_test::FakeProvider::Make(u"File.Exif", {u"File.Exif."}));
    // The value that the fake File.Exif job delivers, which lets "canon" match once that job has
    // run.
    exif->jobValue = twk_test::WideValue(u"Canon");
    InstalledServer road({smart.get(), manual.get(), tag.get(), exif.get()});
    road.server.SetTaskManager(&tasks_);

    libqz::qzRefPtr<TestItem> item(TestItem::Make(5));
    libqz::qzValue size;
    size.SetUInt64(100);
    item->SetInfo(u"File.Size", size);
    item->SetInfo(u"File.Name", twk_test::WideValue(u"a.txt"));
    item->SetInfo(u"Private.Address", twk_test::WideValue(u"/photos/a.txt"));

    TwkQueryInfo first(TwkQueryInfo::ConstructAndQuery, item.get(), u"File.Tag");
    EXPECT_EQ(first.result, TWK_E_QUERYINFO_INCOMPLETE);
    // Both tag jobs were made by that one call.
    EXPECT_TRUE(item->HasProperty(u"File.SmartTag"));
    EXPECT_TRUE(item->HasProperty(u"File.ManualTag"));

    TwkQueryInfo done;
    ASSERT_TRUE(twk_test::WaitFor(
        [&] {
            // The same query object is polled again and again, so the pending answer of the last
            // round is cleared before asking.
            done.Clear();
            done.QueryInfoWithFlags(u"File.Tag", 0, item.get());
            return done.result == S_OK;
        },
        std::chrono::seconds(20)));
    ASSERT_TRUE(done.GetStringResult());
    // The matching tags stand in the order they were added, followed by their own trailing space,
    // the joining space and the manual text.
    EXPECT_EQ(done.stringResult, u"a b canon  赤 青");
    // However often the loop above asked, the EXIF value was made by a single job.
    EXPECT_EQ(exif->created.load(), 1);

    // Without an address the manual part is an empty value, and the joined value fails.
    libqz::qzRefPtr<TestItem> nowhere(TestItem::Make(6));
    TwkQueryInfo ask(TwkQueryInfo::ConstructAndQuery, nowhere.get(), u"File.ManualTag");
    ASSERT_TRUE(twk_test::WaitFor([&] { return nowhere->HasInfo(u"File.ManualTag"); }, std::chrono::seconds(20)));
    libqz::qzValue v;
    // HasInfo is true while GetInfo is false: the entry exists but holds an empty value, which
    // tells a finished failure from a job still running.
    EXPECT_FALSE(nowhere->GetInfo(u"File.ManualTag", v));
    // Detached here because the server dies with this test body, before TearDown ends the task
    // manager.
    road.server.SetTaskManager(nullptr);
}

}  // namespace
