/*
 * Exercises the item helpers, from extension matching and typed reads to cache keys, job
 * notifications, cache writing, date and attribute queries, and debug dumps. The item tests load a
 * TestItem with infos, properties or fixed answers, call a helper, and compare its result with
 * what the item, the log sink or the cache recorded. Two ways of reading are told apart through
 * FlagsSeen: immediate queries, which may run a job, and peeks with flags 0, which must not. The
 * cache tests depend on order, since queued rows are read back after the cache is closed and
 * reopened, and the Cacheable properties carry state from one UpdateCache run to the next.
 */
#include "core/sys/TwkUtil_Item.h"

#include "libqz/qzRefPtr.h"
#include "platform/shell/namespace.h"
#include "platform/text/utf.h"
#include "support/stub_folder.h"
#include "support/test_util.h"
#include "support/time_zone.h"
#include "core/base/TwkAppLink.h"
#include "core/settings/TwkCacheServer.h"
#include "core/base/TwkCsidlTable.h"
#include "core/base/TwkException.h"
#include "core/tasks/TwkXQueryInfoJob.h"
#include "core/items/test_item.h"
#include "core/sys/TwkUtil_Address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using libqz::qzValue;
using twk_test::BoolValue;
using twk_test::IntValue;
using twk_test::TestItem;
using twk_test::WideValue;

// Collects the log texts for the life of the object.
struct LogCapture {
    // The sink keeps a pointer to this object, so the object has to stay where it is while the
    // sink is installed.
    LogCapture()
    {
        twk::SetLogSink([this](const std::u16string& t) { lines.push_back(t); });
    }
    // Runs before the lines member is destroyed, so a later log call cannot reach a dead object.
    ~LogCapture() { twk::SetLogSink(nullptr); }
    bool Has(std::u16string_view prefix) const
    {
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test and not a search through the text.
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::vector<std::u16string> lines;
};

std::u16string W(const std::string& s) { return platform::Utf8ToUtf16(s); }

TEST(TwkUtilItem, MatchExtTable)
{
    struct Case {
        std::u16string list, path;
        bool withoutDot, match;
    };
    // With the flag set, "/m/a.MP3" gives the extension "mp3" after folding and equals the first
    // entry, while "a.mp3x" fails because whole entries are compared. Just the part after the last
    // point counts, so "a.tar.gz" matches "gz" but not "tar.gz". The doubled separator in
    // "mp3;;ogg" makes an empty entry, which must not match a name without an extension.
    const Case cases[] = {
        {u"mp3;ogg", u"/m/a.MP3", true, true},
        {u"mp3;ogg", u"/m/b.ogg", true, true},
        {u"mp3;ogg", u"/m/a.mp3x", true, false},
        {u"mp3;ogg", u"/m/mp3", true, false},
        {u"mp3;ogg", u"/m/noext", true, false},
        {u"mp3;ogg", u"/m.mp3/noext", true, false},  // a point in a folder name is no extension
        {u"mp3;ogg", u"/m/a.mp3", false, false},     // without the flag entries carry the point
        {u".mp3;.ogg", u"/m/a.Mp3", false, true},
        {u"mp3;;ogg", u"/m/noext", true, false},
        {u"gz", u"/m/a.tar.gz", true, true},
        {u"tar.gz", u"/m/a.tar.gz", true, false},
        {u"mp3|ogg", u"/m/a.ogg", true, true},
        {u"ÄBC", u"/m/a.äbc", true, false},  // only A-Z fold
    };
    for (const auto& c : cases) {
        // The separator is taken from the list itself: a bar if the list holds one, otherwise a
        // semicolon.
        const char16_t sep = c.list.find(u'|') != std::u16string::npos ? u'|' : u';';
        // Copying char16_t units into a narrow string loses characters outside the char range,
        // which matters for nothing but the failure message.
        EXPECT_EQ(twk::util::MatchExt(c.list, c.path, sep, c.withoutDot), c.match)
            << std::string(c.path.begin(), c.path.end()) << " flag " << c.withoutDot;
    }
}

}  // namespace

namespace {

class TestFolder : public libqz::qzObjectRoot<TestFolder, twk_test::StubFolder> {
public:
    static constexpr libqz::qzGuid kId{0x2F0D6A11, 0x8C3E, 0x4B52, {0x90, 0x1A, 0x33, 0x6E, 0x4D, 0xC2, 0x07, 0xB8}};
    // An unknown name returns false and leaves value untouched, so a test can tell an absent info
    // from one that is present but empty.
    bool GetInfo(const std::u16string& name, qzValue& value) override
    {
        const auto it = info.find(name);
        if (it == info.end()) return false;
        value = it->second;
        return true;
    }
    std::map<std::u16string, qzValue> info;
};

TEST(TwkUtilItem, TypedReadsOfFoldersAndItems)
{
    // The raw pointer owns the first reference, which the Release at the end of the test gives
    // back.
    TestFolder* folder = QZ_NEW(TestFolder);
    folder->info[u"CanCopyTo"] = BoolValue(true);
    folder->info[u"CanMoveTo"] = BoolValue(false);
    folder->info[u"CanCreateItem"] = IntValue(1);  // a number is no boolean
    folder->info[u"Address"] = WideValue(u"fs:/tmp");
    folder->info[u"Count"] = IntValue(3);
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->SetInfo(u"Private.IsFolder", BoolValue(true));
    item->SetInfo(u"File.Name", WideValue(u"a.txt"));

    EXPECT_TRUE(twk::util::GetPropertyBool(folder, u"CanCopyTo"));
    EXPECT_FALSE(twk::util::GetPropertyBool(folder, u"CanMoveTo"));
    EXPECT_FALSE(twk::util::GetPropertyBool(folder, u"CanCreateItem"));
    EXPECT_FALSE(twk::util::GetPropertyBool(folder, u"Missing"));
    // The cast selects the folder overload; a bare nullptr would fit the item overload just as
    // well.
    EXPECT_FALSE(twk::util::GetPropertyBool(static_cast<twk::TwkXFolder*>(nullptr), u"CanCopyTo"));
    EXPECT_EQ(twk::util::GetPropertyString(folder, u"Address"), u"fs:/tmp");
    // A value of another kind is not converted: the number 3 reads as empty text, not as "3".
    EXPECT_EQ(twk::util::GetPropertyString(folder, u"Count"), u"");
    EXPECT_TRUE(twk::util::GetPropertyBool(item.get(), u"Private.IsFolder"));
    EXPECT_EQ(twk::util::GetPropertyString(item.get(), u"File.Name"), u"a.txt");
    EXPECT_EQ(twk::util::GetPropertyString(item.get(), u"Private.IsFolder"), u"");
    folder->Release();
}

class ParsePathTest : public twk_test::TempDirTest {};

TEST_F(ParsePathTest, OnlyExistingPathsAreGiven)
{
    WriteFile("file.txt", "x");
    std::filesystem::create_directory(dir() / "日本 folder");
    struct Case {
        qzValue value;
        bool present;
        std::u16string expected;
    };
    const std::u16string folderPath = W((dir() / "日本 folder").string());
    const std::u16string filePath = W((dir() / "file.txt").string());
    // An existing file counts as much as an existing folder. A missing path, empty text, a number
    // and an absent info lead to the same empty result, so callers have one failure value to
    // check. The folder name outside ASCII also takes the path through the UTF-8 and UTF-16
    // conversions and back to the file system.
    const Case cases[] = {
        {WideValue(folderPath), true, folderPath},
        {WideValue(filePath), true, filePath},
        {WideValue(W((dir() / "missing").string())), true, u""},
        {WideValue(u""), true, u""},
        {IntValue(1), true, u""},
        {qzValue(), false, u""},
    };
    for (const auto& c : cases) {
        TestFolder* folder = QZ_NEW(TestFolder);
        // For the last row the name is not set at all, which differs from setting it to an empty
        // value.
        if (c.present) folder->info[u"NameForParse"] = c.value;
        EXPECT_EQ(twk::util::GetExistingParsePath(folder), c.expected);
        folder->Release();
    }
    EXPECT_EQ(twk::util::GetExistingParsePath(nullptr), u"");
}

TEST(TwkUtilItem, PropertyIntAndEquals)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->SetProperty(u"Zero", 0);
    item->SetProperty(u"MinusOne", -1);
    item->SetProperty(u"Big", 0x7FFFFFFF);
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"Zero"), 0);
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"MinusOne"), -1);
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"Big"), 0x7FFFFFFF);
    // -1 is also the answer for an absent property or a null item, so a stored -1 looks the same
    // here. Code that must tell them apart needs PropertyEquals.
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"Absent"), -1);
    EXPECT_EQ(twk::util::GetPropertyInt(nullptr, u"Zero"), -1);
    EXPECT_TRUE(twk::util::PropertyEquals(item.get(), u"Zero", 0));
    EXPECT_TRUE(twk::util::PropertyEquals(item.get(), u"MinusOne", -1));
    EXPECT_FALSE(twk::util::PropertyEquals(item.get(), u"Absent", -1));  // absence is not -1
    EXPECT_FALSE(twk::util::PropertyEquals(item.get(), u"Zero", 1));
    EXPECT_FALSE(twk::util::PropertyEquals(nullptr, u"Zero", 0));
}

TEST(TwkUtilItem, ImmediateQueriesByKindAndResult)
{
    qzValue dbl;
    dbl.SetDouble(-2.5);
    qzValue u8;
    u8.SetUInt8(200);
    // The int query is expected to throw when intThrows is set, and intValue is then ignored. The
    // string and bool queries report the same trouble as empty text and false.
    struct Case {
        const char* what;
        HRESULT code;
        qzValue value;
        bool intThrows;
        int32_t intValue;
        std::u16string text;
        bool boolValue;
    };
    // Code 1 in the double row is a success HRESULT other than S_OK, so success must not be tested
    // by equality with S_OK; -2.5 is cut towards zero to -2. The text "12" is not parsed as a
    // number, and a bool is no integer either. The two failing rows carry a value on purpose: it
    // has to be ignored because the code says failure.
    const Case cases[] = {
        {"int", S_OK, IntValue(-7), false, -7, u"", false},
        {"uint8", S_OK, u8, false, 200, u"", false},
        {"double", 1, dbl, false, -2, u"", false},
        {"text", S_OK, WideValue(u"12"), true, 0, u"12", false},
        {"bool", S_OK, BoolValue(true), true, 0, u"", true},
        {"failure", E_FAIL, IntValue(3), true, 0, u"", false},
        {"pending", TWK_E_QUERYINFO_JOB, WideValue(u"x"), true, 0, u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        item->Answer(u"N", c.code, c.value);
        if (c.intThrows)
            EXPECT_THROW(twk::util::QueryInfoInt(item.get(), u"N"), twk::TwkException);
        else
            EXPECT_EQ(twk::util::QueryInfoInt(item.get(), u"N"), c.intValue);
        // The same item is asked three times, so each helper's flags end up in FlagsSeen for the
        // check below.
        EXPECT_EQ(twk::util::QueryInfoString(item.get(), u"N"), c.text);
        EXPECT_EQ(twk::util::QueryInfoBool(item.get(), u"N"), c.boolValue);
        // Every one of them lets a needed job run at once.
        for (uint32_t flags : item->FlagsSeen()) EXPECT_EQ(flags, twk::TWK_QUERYINFO_FLAG_IMMEDIATE);
    }
    // Without an item the helpers keep their own failure style: the int query throws, the others
    // return their empty result.
    EXPECT_THROW(twk::util::QueryInfoInt(nullptr, u"N"), twk::TwkException);
    EXPECT_EQ(twk::util::QueryInfoString(nullptr, u"N"), u"");
    EXPECT_FALSE(twk::util::QueryInfoBool(nullptr, u"N"));
}

class SpecialFolderTest : public twk_test::TempDirTest {};

TEST_F(SpecialFolderTest, ComparesTheFullItemIdListWithTheTable)
{
    // The table has to be built before any lookup, since the helper compares against its entries.
    twk::TwkCsidlTable table;
    ASSERT_TRUE(table.Build());
    // Turns raw list bytes into the text form an item carries. The allocated list is freed once
    // the text has been made.
    auto textOf = [](const std::string& bytes) {
        const platform::shell::PIDL list = platform::shell::AllocList(bytes);
        std::u16string text = twk::util::ItemIdListToString(list);
        platform::shell::FreeList(list);
        return text;
    };
    const auto folderList = platform::shell::ListFromPath(dir().string());
    ASSERT_TRUE(folderList);
    struct Case {
        const char* what;
        std::u16string name;
        qzValue value;
        int32_t csidl;
    };
    // The desktop is the empty list and has the number 0, so -1 has to stand for no match. The
    // "desktop" and "empty text" rows expect different results, which means the text form of an
    // empty list is not itself empty. The "only the old name" row holds a list that would match as
    // the computer, but under a name the helper does not read.
    const Case cases[] = {
        {"desktop", u"File.FullItemIdList", WideValue(textOf("")), 0},
        {"computer", u"File.FullItemIdList", WideValue(textOf(platform::shell::RootList(platform::shell::VirtualRoot::Computer))), 17},
        {"trash", u"File.FullItemIdList", WideValue(textOf(platform::shell::RootList(platform::shell::VirtualRoot::Trash))), 10},
        {"plain folder", u"File.FullItemIdList", WideValue(textOf(*folderList)), -1},
        {"only the old name", u"FileItemIdList", WideValue(textOf(platform::shell::RootList(platform::shell::VirtualRoot::Computer))), -1},
        {"empty text", u"File.FullItemIdList", WideValue(u""), -1},
        {"not a list", u"File.FullItemIdList", WideValue(u"!!notbase64"), -1},
        {"not a text", u"File.FullItemIdList", IntValue(17), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        item->SetInfo(c.name, c.value);
        EXPECT_EQ(twk::util::GetSpecialFolderCsidl(item.get(), table), c.csidl);
        // Read with a peek: asking must never start a job.
        for (uint32_t flags : item->FlagsSeen()) EXPECT_EQ(flags, 0u);
    }
    EXPECT_EQ(twk::util::GetSpecialFolderCsidl(nullptr, table), -1);
}

TEST(TwkUtilItem, CacheKeyFromItemOrQuery)
{
    LogCapture log;
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->SetInfo(u"File.Hash.Key", WideValue(u"1234:5678"));
    item->SetInfo(u"File.Size", IntValue(4));
    item->Answer(u"Computed.Key", S_OK, WideValue(u"abc"));
    item->Answer(u"Pending.Key", TWK_E_QUERYINFO_JOB, WideValue(u"never"));
    // The key is the prefix, a point and the text found under the name: "hash" and "1234:5678"
    // give "hash.1234:5678".
    EXPECT_EQ(twk::util::MakeCacheKey(item.get(), u"hash", u"File.Hash.Key"), u"hash.1234:5678");
    EXPECT_EQ(twk::util::MakeCacheKey(item.get(), u"x", u"Computed.Key"), u"x.abc");
    EXPECT_TRUE(log.lines.empty());
    struct Failure {
        twk::TwkXItem* item;
        const char16_t* name;
    };
    // Four ways to get no key: an answer that is still pending, a number in place of text, an
    // unknown name, and no item. Each gives an empty key and one error line.
    for (const Failure& f : {Failure{item.get(), u"Pending.Key"}, Failure{item.get(), u"File.Size"},
                             Failure{item.get(), u"Missing"}, Failure{nullptr, u"File.Hash.Key"}}) {
        // Cleared in each round so that the size check below counts the lines of a single call.
        log.lines.clear();
        EXPECT_EQ(twk::util::MakeCacheKey(f.item, u"p", f.name), u"");
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.Has(u"error:file[")) << platform::Utf16ToUtf8(log.lines[0]);
        // Checks the source file name and the start of the line field but not the number, so edits
        // that move the code do not break the test.
        EXPECT_NE(log.lines[0].find(u"TwkUtil_Item.cpp] line["), std::u16string::npos);
    }
    // The flags cover the successful and the failing calls on this item: building a key just
    // peeks, even when the answer is pending.
    for (uint32_t flags : item->FlagsSeen()) EXPECT_EQ(flags, 0u);
}

class TestJob : public libqz::qzObjectRoot<TestJob, twk::TwkXQueryInfoJob> {
public:
    static constexpr libqz::qzGuid kId{0x7A2C5E90, 0x1D3B, 0x4E84, {0xA6, 0x5F, 0x20, 0x9B, 0x6C, 0x11, 0xE4, 0x3D}};
    uint32_t GetItemId() override { return 31; }
    std::u16string GetName() override { return u"File.Exif"; }
    HRESULT SetItem(twk::TwkXItem*) override { return S_OK; }
};

TEST(TwkUtilItem, NotifyHandsThePayloadToTheItemWhileHoldingTheJob)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    TestJob* job = QZ_NEW(TestJob);
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t, std::u16string, void*, int32_t>> seen;
    // Copies the payload fields while the call is running, since the test does not rely on the
    // payload outliving the callback. The reference count is read here too, as this is the moment
    // at which the job has to be held.
    item->Connect([&](uint32_t code, void* payload) {
        auto* n = static_cast<twk::TwkQueryInfoNotification*>(payload);
        seen.emplace_back(code, n->code, n->itemId, n->name, static_cast<void*>(n->job), job->RefCount());
    });
    for (uint32_t code : {twk::cEventItemQueryInfoBegin, twk::cEventItemQueryInfoFinish, twk::cEventItemQueryInfoNewJob})
        twk::util::NotifyQueryInfoDone(code, job, item.get());
    // A missing job or a missing item sends nothing, which is why the count below stays at the
    // three calls of the loop.
    twk::util::NotifyQueryInfoDone(twk::cEventItemQueryInfoFinish, nullptr, item.get());
    twk::util::NotifyQueryInfoDone(twk::cEventItemQueryInfoFinish, job, nullptr);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        const auto& [code, payloadCode, itemId, name, jobSeen, refs] = seen[i];
        // The three codes are consecutive from 200 in the order of the loop, so index 2, the
        // new-job event, expects 202.
        EXPECT_EQ(code, 200 + i);
        EXPECT_EQ(payloadCode, code);
        EXPECT_EQ(itemId, 31u);  // the id as the job holds it
        EXPECT_EQ(name, u"File.Exif");
        // The job is cast to its interface before it becomes a void pointer, because a base part
        // may lie at another address than the whole object and the two pointers would then differ.
        EXPECT_EQ(jobSeen, static_cast<void*>(static_cast<twk::TwkXQueryInfoJob*>(job)));
        // One reference belongs to this test and the second is held for the length of the
        // notification.
        EXPECT_EQ(refs, 2);
    }
    // Back to the test's own reference: the helper has released what it took, also after the calls
    // with a missing job or item.
    EXPECT_EQ(job->RefCount(), 1);
    job->Release();
}

class UpdateCacheTest : public twk_test::TempDirTest {
protected:
    // The rows the cache holds for the address under the key (rows of other keys come back empty),
    // after the queued writes are flushed.
    std::vector<std::pair<std::u16string, qzValue>> Rows(twk::TwkCacheServer& cache, const std::u16string& key)
    {
        // The cache is open again when Rows returns, so a test can go on queueing and has to close
        // it itself at the end.
        EXPECT_TRUE(cache.Close());
        EXPECT_TRUE(cache.Open());
        std::vector<std::pair<std::u16string, qzValue>> rows, ofKey;
        // The name pattern "%" matches any name, which leaves the key as the filter that matters.
        EXPECT_EQ(cache.Query(u"fs:/p/a.jpg", u"%", key, rows), S_OK);
        for (auto& row : rows)
            if (!row.second.IsEmpty()) ofKey.push_back(std::move(row));
        return ofKey;
    }
};

TEST_F(UpdateCacheTest, WritesCacheableValuesUnderTheNearestKey)
{
    twk::TwkCacheServer cache(W(dir().string()));
    cache.SetWakeInterval(600000);
    ASSERT_TRUE(cache.Open());
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->Answer(u"Private.Address", S_OK, WideValue(u"fs:/p/a.jpg"));
    item->SetInfo(u"File.Exif.CacheKey", WideValue(u"k1"));
    item->SetInfo(u"File.Exif.FNumber", IntValue(28));  // served by File.Exif.CacheKey
    item->SetInfo(u"File.Exif.Model", WideValue(u"EOS"));
    item->SetInfo(u"File.Exif.Model.CacheKey", WideValue(u"k2"));  // its own key wins
    item->SetInfo(u"File.Exif.Make", WideValue(u"Canon"));         // flag 1: already written
    item->SetInfo(u"File.Hash.Md5", WideValue(u"d41d"));           // no key anywhere
    // A Cacheable property of 0 marks a value still to be written, and 1 marks one already
    // written. The key is looked for from the value's own name upwards: File.Exif.FNumber has no
    // CacheKey of its own and falls back to k1 of File.Exif, while File.Exif.Model finds k2 at
    // once.
    item->SetProperty(u"File.Exif.FNumber.Cacheable", 0);
    item->SetProperty(u"File.Exif.Model.Cacheable", 0);
    item->SetProperty(u"File.Exif.Make.Cacheable", 1);
    item->SetProperty(u"File.Hash.Md5.Cacheable", 0);
    item->SetProperty(u"File.Thumb.Cacheable", 0);  // no value behind it

    twk::util::UpdateCache(item.get(), &cache);
    auto rows = Rows(cache, u"k1");
    // A single row also proves that File.Exif.Make was left out, since k1 would have served it had
    // its flag not been 1.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, u"File.Exif.FNumber");
    EXPECT_EQ(rows[0].second.ToInt32(), 28);
    rows = Rows(cache, u"k2");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, u"File.Exif.Model");
    EXPECT_EQ(rows[0].second.WideStringView(), u"EOS");
    // Queued values are marked written; the others stay pending.
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Exif.FNumber.Cacheable"), 1);
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Hash.Md5.Cacheable"), 0);
    // A second run queues nothing new.
    twk::util::UpdateCache(item.get(), &cache);
    // The hash and the thumb still have flag 0 and are looked at again, but without a key or a
    // value they cannot be queued. The two written values are held back by their flag of 1.
    EXPECT_EQ(cache.PendingCount(), 0u);
    ASSERT_TRUE(cache.Close());
}

TEST_F(UpdateCacheTest, UpdatesAnExistingRowWhenTheItemSaysSo)
{
    twk::TwkCacheServer cache(W(dir().string()));
    cache.SetWakeInterval(600000);
    ASSERT_TRUE(cache.Open());
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->Answer(u"Private.Address", S_OK, WideValue(u"fs:/p/a.jpg"));
    item->SetInfo(u"File.Tag.CacheKey", WideValue(u"k"));
    item->SetInfo(u"File.Tag", WideValue(u"old"));
    // The first run has no Cacheable.Cache info, so it inserts the row that the second run then
    // updates.
    item->SetProperty(u"File.Tag.Cacheable", 0);
    twk::util::UpdateCache(item.get(), &cache);
    ASSERT_EQ(Rows(cache, u"k").size(), 1u);

    item->SetInfo(u"File.Tag", WideValue(u"new"));
    // This info switches the write from an insert to an update of the row already stored.
    item->SetInfo(u"File.Tag.Cacheable.Cache", BoolValue(true));
    // The first run left the flag at 1, so without this reset the new text would be skipped as
    // already written.
    item->SetProperty(u"File.Tag.Cacheable", 0);
    twk::util::UpdateCache(item.get(), &cache);
    auto rows = Rows(cache, u"k");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].second.WideStringView(), u"new");

    // An update never inserts: a value the cache does not hold yet stays out.
    item->SetInfo(u"File.Note", WideValue(u"n"));
    item->SetInfo(u"File.Note.CacheKey", WideValue(u"k"));
    item->SetInfo(u"File.Note.Cacheable.Cache", BoolValue(true));
    item->SetProperty(u"File.Note.Cacheable", 0);
    twk::util::UpdateCache(item.get(), &cache);
    // The note shares the key of the tag, so an insert would show up as a second row here.
    rows = Rows(cache, u"k");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, u"File.Tag");
    ASSERT_TRUE(cache.Close());
}

TEST_F(UpdateCacheTest, StopsWithoutAnAddressAndDoesNothingWithoutCacheables)
{
    twk::TwkCacheServer cache(W(dir().string()));
    cache.SetWakeInterval(600000);
    ASSERT_TRUE(cache.Open());
    LogCapture log;
    {
        libqz::qzRefPtr<TestItem> item(TestItem::Make());  // nothing cacheable: not even the address is asked
        item->SetInfo(u"File.Exif.FNumber", IntValue(28));
        item->SetInfo(u"File.Exif.CacheKey", WideValue(u"k"));
        twk::util::UpdateCache(item.get(), &cache);
        EXPECT_TRUE(item->FlagsSeen().empty());
    }
    {
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        item->SetInfo(u"File.Exif.FNumber", IntValue(28));
        item->SetInfo(u"File.Exif.CacheKey", WideValue(u"k"));
        item->SetProperty(u"File.Exif.FNumber.Cacheable", 0);
        twk::util::UpdateCache(item.get(), &cache);  // "Private.Address" is not answered
        EXPECT_TRUE(log.Has(u"error:file["));
        // The flag stays 0 when the address is missing, so a later run can still write the value.
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Exif.FNumber.Cacheable"), 0);
    }
    // A null item is accepted and queues nothing.
    twk::util::UpdateCache(nullptr, &cache);
    EXPECT_EQ(cache.PendingCount(), 0u);
    EXPECT_TRUE(Rows(cache, u"k").empty());
    ASSERT_TRUE(cache.Close());
}

// Builds a blob from the raw bytes of the tick count in the machine's byte order, then cuts it or
// pads it with zeros to the wanted size. Size 4 keeps half of the number, and size 16 adds eight
// zero bytes behind it.
qzValue FileTimeBlob(uint64_t ticks, uint32_t size = 8)
{
    std::string bytes(reinterpret_cast<const char*>(&ticks), sizeof(ticks));
    bytes.resize(size, '\0');
    qzValue v;
    v.SetBlob(bytes.data(), size);
    return v;
}

TEST(TwkUtilItemQueryInfo, PrivateDateShowsTheUtcTimeInLocalTime)
{
    // Fixes the local zone so that the expected text does not depend on the machine. Tokyo is nine
    // hours ahead of UTC, so 03:04:05 becomes 12:04:05. The ticks below count 100-nanosecond steps
    // from 1601: the Unix seconds plus the 11644473600 seconds between 1601 and 1970, times ten
    // million.
    twk_test::ScopedTimeZone tokyo("Asia/Tokyo");
    // 2008-01-02 03:04:05 UTC.
    const uint64_t ticks = (uint64_t{1199243045} + 11644473600ull) * 10000000ull;
    qzValue number;
    number.SetUInt64(ticks);
    struct Case {
        const char* what;
        qzValue value;
        bool present;
        HRESULT code;
        std::u16string text;
        std::u16string logTag;
    };
    // A blob needs at least the eight bytes of the tick count; extra bytes are ignored, so the
    // 16-byte blob gives the same time. A date already in text form is refused, not passed
    // through. An empty value that is present fails with E_FAIL, while an absent one is reported
    // as not found, and the log tag keeps the two apart as well.
    const Case cases[] = {
        {"blob", FileTimeBlob(ticks), true, S_OK, u"2008/01/02 12:04:05", u"[Good]"},
        {"longer blob", FileTimeBlob(ticks, 16), true, S_OK, u"2008/01/02 12:04:05", u"[Good]"},
        {"number", number, true, S_OK, u"2008/01/02 12:04:05", u"[Good]"},
        {"short blob", FileTimeBlob(ticks, 4), true, E_FAIL, u"", u"[Bad]"},
        {"text", WideValue(u"2008/01/02"), true, E_FAIL, u"", u"[Bad]"},
        {"empty", qzValue(), true, E_FAIL, u"", u"[Bad]"},
        {"beyond the calendar", FileTimeBlob(~uint64_t{0}), true, E_FAIL, u"", u"[Bad]"},
        {"absent", qzValue(), false, TWK_E_QUERYINFO_NOTFOUND, u"", u"[NotFound]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        if (c.present) item->SetInfo(u"Date", c.value);
        twk::TwkQueryInfoArgs args;
        args.name = u"Private.Date";
        args.SetItem(item.get());
        EXPECT_EQ(twk::util::queryinfo::PrivateDate(u"Date", args), c.code);
        // On failure the expected text is empty, so no half-made date may be left in the value.
        EXPECT_EQ(args.value.WideStringView(), c.text);
        ASSERT_EQ(args.log.size(), 1u);
        // Two names are logged: qname is the one asked for through args, and name is the source
        // info the date is read from.
        EXPECT_EQ(args.log[0], u"twk.util.queryinfo.PrivateDate: " + c.logTag + u" qname[Private.Date] name[Date]");
    }
    twk::TwkQueryInfoArgs noItem;
    EXPECT_EQ(twk::util::queryinfo::PrivateDate(u"Date", noItem), TWK_JOB_NO_ITEM);
    ASSERT_EQ(noItem.log.size(), 1u);
    EXPECT_NE(noItem.log[0].find(u"[BadParam]"), std::u16string::npos);
}

TEST(TwkUtilItemQueryInfo, PrivateCanMasksTheAttributes)
{
    qzValue u32;
    u32.SetUInt32(0x80000010u);
    struct Case {
        const char* what;
        HRESULT code;
        qzValue attributes;
        uint32_t mask;
        HRESULT expected;
        int can;  // -1: no value
        std::u16string log;
    };
    // The attributes 80000010 hold two bits. Mask 10 leaves 10, which is not zero and gives true;
    // the top-bit row shows that the sign position survives the masking; mask 1 leaves 0 and gives
    // false. A clear bit is still a success with a value, unlike the last two rows. The pending
    // code is passed on unchanged, so the caller can see that a job is needed.
    const Case cases[] = {
        {"bit set", S_OK, u32, 0x10, S_OK, 1, u"twk.util.queryinfo.PrivateCanXXX: [Good] data[t]"},
        {"high bit", S_OK, u32, 0x80000000u, S_OK, 1, u"twk.util.queryinfo.PrivateCanXXX: [Good] data[t]"},
        {"bit clear", S_OK, u32, 0x1, S_OK, 0, u"twk.util.queryinfo.PrivateCanXXX: [Good] data[n]"},
        {"pending", TWK_E_QUERYINFO_JOB, u32, 0x10, TWK_E_QUERYINFO_JOB, -1,
         u"twk.util.queryinfo.PrivateCanXXX: [Bad] result[80001001] mask[00000010]"},
        {"not a number", S_OK, WideValue(u"16"), 0x10, E_FAIL, -1,
         u"twk.util.queryinfo.PrivateCanXXX: [Bad] result[80004005] mask[00000010]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        item->Answer(u"File.Attribute2", c.code, c.attributes);
        twk::TwkQueryInfoArgs args;
        args.SetItem(item.get());
        EXPECT_EQ(twk::util::queryinfo::PrivateCanXXX(args, c.mask), c.expected);
        // Failing rows must leave the value empty, because false would read as a valid answer.
        if (c.can < 0)
            EXPECT_TRUE(args.value.IsEmpty());
        else
            EXPECT_EQ(args.value.GetKind() == qzValue::kBool && args.value.ToBool(), c.can == 1);
        ASSERT_FALSE(args.log.empty());
        EXPECT_EQ(args.log.back(), c.log);
        // Comparing the whole vector also proves that the attributes are asked for exactly once.
        EXPECT_EQ(item->FlagsSeen(), std::vector<uint32_t>{0});  // a peek
    }
    twk::TwkQueryInfoArgs noItem;
    EXPECT_EQ(twk::util::queryinfo::PrivateCanXXX(noItem, 1), TWK_JOB_NO_ITEM);
}

TEST(TwkUtilItem, DumpsEveryKindAndProperty)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make(0xAB));
    // Takes the setter as a function so that each entry picks its value kind explicitly. The
    // numbered names make name order equal to insertion order, and the expected lines below follow
    // it.
    auto set = [&](const char16_t* name, auto setter) {
        qzValue v;
        setter(v);
        item->SetInfo(name, v);
    };
    set(u"a01", [](qzValue& v) { v.SetInt8(-8); });
    set(u"a02", [](qzValue& v) { v.SetUInt8(200); });
    set(u"a03", [](qzValue& v) { v.SetInt16(-16); });
    set(u"a04", [](qzValue& v) { v.SetUInt16(60000); });
    set(u"a05", [](qzValue& v) { v.SetInt32(-32); });
    set(u"a06", [](qzValue& v) { v.SetUInt32(4000000000u); });
    set(u"a07", [](qzValue& v) { v.SetFloat(1.5f); });
    set(u"a08", [](qzValue& v) { v.SetInt64(-5000000000ll); });
    set(u"a09", [](qzValue& v) { v.SetUInt64(10000000000ull); });
    set(u"a10", [](qzValue& v) { v.SetDouble(0.25); });
    set(u"a11", [](qzValue& v) { v.SetString("narrow"); });
    set(u"a12", [](qzValue& v) { v.SetWideString(u"ワイド"); });
    set(u"a13", [](qzValue& v) { v.SetBool(false); });
    set(u"a14", [](qzValue& v) { v.SetBlob("xyz", 3); });
    item->SetProperty(u"File.Exif", 1);
    item->SetProperty(u"File.Exif.FNumber.Cacheable", 0);
    // Installed after the item is filled, so the captured lines come from the dumps alone.
    LogCapture log;
    twk::util::DumpInfo(item.get());
    // The item id is printed as eight hexadecimal digits, so 0xAB becomes 000000AB, and
    // floating-point values get six decimals. The narrow string is listed by type without its
    // text, and the blob shows its size in place of its bytes. The exact comparison fixes the
    // order of the lines too.
    const std::vector<std::u16string> info = {
        u"debug:<DumpInfo item[000000AB]>",
        u"debug:  name[a01] type[VT_S8] value[-8]",
        u"debug:  name[a02] type[VT_U8] value[200]",
        u"debug:  name[a03] type[VT_S16] value[-16]",
        u"debug:  name[a04] type[VT_U16] value[60000]",
        u"debug:  name[a05] type[VT_S32] value[-32]",
        u"debug:  name[a06] type[VT_U32] value[4000000000]",
        u"debug:  name[a07] type[VT_F32] value[1.500000]",
        u"debug:  name[a08] type[VT_S64] value[-5000000000]",
        u"debug:  name[a09] type[VT_U64] value[10000000000]",
        u"debug:  name[a10] type[VT_F64] value[0.250000]",
        u"debug:  name[a11] type[VT_STR]",
        u"debug:  name[a12] type[VT_WSTR] value[ワイド]",
        u"debug:  name[a13] type[VT_BOOL] value[false]",
        u"debug:  name[a14] type[VT_DATA] size[3]",
        u"debug:</DumpInfo item[000000AB]>",
    };
    EXPECT_EQ(log.lines, info);
    // Emptied so that the next comparison sees the property dump alone.
    log.lines.clear();
    twk::util::DumpProperty(item.get());
    // Properties are kept apart from infos: none of the fourteen infos set above appears here.
    EXPECT_EQ(log.lines, (std::vector<std::u16string>{u"debug:<DumpProperty item[000000AB]>", u"debug:  name[File.Exif] prop[1]",
                                                      u"debug:  name[File.Exif.FNumber.Cacheable] prop[0]",
                                                      u"debug:</DumpProperty item[000000AB]>"}));
}

}  // namespace
