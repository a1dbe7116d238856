/*
 * Checks the jobs that find an item's small and large icon index and its overlay, and the
 * providers that decide whether such a job can be asked for. A job draws on other info of the
 * item: the item-id list, then the parsing name, and for the icon indexes also the kind and the
 * file name. It stores an integer as info and marks its name done with property 1, unless it is
 * parked on an input still being made. Some tests go through the installed server; others run a
 * job directly on an item with prepared answers, so that each input can fail or stay pending.
 */
#include "info/query/TwkQueryInfoIconJobs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "info/provider/TwkItemIconInfoProviders.h"
#include "info/provider/test_fs_item.h"
#include "libqz/qzRefPtr.h"
#include "platform/shell/image_list.h"
#include "platform/shell/mime.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkIconServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Item.h"

namespace {

namespace fs = std::filesystem;
using twk::TwkQueryInfo;
using twk::TwkSysImageList;
using twk_test::InstalledServer;
using twk_test::TestFsItem;
using twk_test::TestItem;

// Offers two ways to a job: Ask goes through a query and so needs the provider on the installed
// server, while Run builds the job itself and leaves the provider out. Stored then reads what the
// job left on the item.
class IconJobTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        twk::AttachCore(&sys_, &state_);
    }
    void TearDown() override
    {
        twk::AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
    }

    // The value the job stores, asked with the job run here; -1 when none.
    static int32_t Ask(twk::TwkXItem* item, const std::u16string& name)
    {
        // A failed query and a value GetInt cannot give both end as -1. The tests expect real
        // indexes and overlays to be 0 or more, so -1 stays free for this.
        TwkQueryInfo q;
        int32_t value = -1;
        if (!q.QueryInfoImmediate(name, item) || !q.GetInt(value)) return -1;
        return value;
    }

    // Goes back from an index to its icon name, so a test can check what an index means without
    // fixing its number.
    static std::u16string NameOf(int32_t index) { return TwkSysImageList::Instance().NameAt(index); }

    // Runs a job of type Job on the item here and gives its result.
    template <class Job>
    static HRESULT Run(twk::TwkXItem* item, std::u16string* awaited = nullptr)
    {
        // Each call makes a new job. A parked job is therefore not resumed; the test calls Run
        // again once the input is there.
        libqz::qzRefPtr<Job> job(QZ_NEW(Job));
        job->SetItem(item);
        job->DoJob();
        // Names the input a parked job waits for, read while the local reference still holds the
        // job.
        if (awaited) *awaited = job->GetAwaitedKey();
        return job->GetResult();
    }

    static int32_t Stored(TestItem* item, const std::u16string& name)
    {
        libqz::qzValue v;
        if (!item->GetInfo(name, v)) return -1;
        // The stored type is part of the check: an index has to be a 32-bit integer, not just
        // something that converts to one.
        EXPECT_EQ(v.GetKind(), libqz::qzValue::kInt32);
        return v.ToInt32();
    }

    twk::TwkSys sys_;
    twk::TwkPropertyMap state_;
    libqz::qzRefPtr<twk::TwkItemSmallIconIndexInfoProvider> small_{QZ_NEW(twk::TwkItemSmallIconIndexInfoProvider)};
    libqz::qzRefPtr<twk::TwkItemLargeIconIndexInfoProvider> large_{QZ_NEW(twk::TwkItemLargeIconIndexInfoProvider)};
    libqz::qzRefPtr<twk::TwkItemIconOverlayInfoProvider> overlay_{QZ_NEW(twk::TwkItemIconOverlayInfoProvider)};
    // Must stay below the three providers: members are built in the order they are declared and
    // destroyed in reverse, so the providers exist before the server takes their pointers and are
    // released after it is gone.
    InstalledServer road_{{small_.get(), large_.get(), overlay_.get()}};
};

TEST_F(IconJobTest, FilesAndFoldersGetStableIndexesFromOneRegistryAcrossThreads)
{
    // The mix matters: two files of one type, another type, a double extension, a name without
    // one, and "sub", which is made a folder.
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.png", "d.tar.gz", "README", "sub"};
    for (const auto& n : names) {
        if (n == "sub") fs::create_directory(dir() / n);
        else WriteFile(n, "x");
    }
    constexpr int kThreads = 6;
    // Sized before the threads start, so the vector never moves its elements and each thread can
    // fill its own map without a lock.
    std::vector<std::map<std::string, std::pair<int32_t, int32_t>>> seen(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // A starting gate: each thread counts itself in and spins until all six are there, so
            // that the first lookups fall together and compete for the registry.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < 3; ++round) {
                for (const auto& n : names) {
                    // New items each round: every answer comes from a job, not the item.
                    libqz::qzRefPtr<TestItem> item(TestFsItem::Make((dir() / n).string()));
                    seen[t][n] = {Ask(item.get(), u"File.SysSmallIconIndex"), Ask(item.get(), u"File.SysLargeIconIndex")};
                }
            }
        });
    }
    // Joined before the results are compared, as the maps are then read without a lock.
    for (auto& th : threads) th.join();

    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
    const auto& r = seen[0];
    for (const auto& [name, indexes] : r) {
        EXPECT_GE(indexes.first, 0) << name;
        EXPECT_EQ(indexes.first, indexes.second) << name << ": the lists share one numbering";
    }
    EXPECT_EQ(NameOf(r.at("sub").first), u"folder");
    // The two checks need each other: text files must share an index, yet a picture must differ,
    // or one icon for everything would pass.
    EXPECT_EQ(r.at("a.txt"), r.at("b.txt"));
    EXPECT_NE(r.at("a.txt"), r.at("c.png"));
    EXPECT_EQ(NameOf(r.at("c.png").first), platform::shell::MimeInfoForName("c.png").iconName);
    EXPECT_EQ(NameOf(r.at("d.tar.gz").first), platform::shell::MimeInfoForName("d.tar.gz").iconName);
}

TEST_F(IconJobTest, TheIndexJobsTryTheIdListThenTheParsingNameThenTheKind)
{
    const fs::path text = WriteFile("notes.txt", "x");
    // The expected indexes are looked up rather than written as numbers, so the test does not
    // depend on which number an icon was given.
    const int32_t textIndex = TwkSysImageList::Instance().IndexOf(platform::shell::MimeInfoForName("notes.txt").iconName);
    const int32_t fileIndex = platform::shell::SystemImageList::GenericFileIconIndex();
    const int32_t folderIndex = platform::shell::SystemImageList::FolderIconIndex();

    // An item-id list still being made parks the job on it; once it is there the job stores its icon.
    {
        libqz::qzRefPtr<twk_test::FakeProvider> ids(twk_test::FakeProvider::Make(u"File.FullItemIdList"));
        InstalledServer road({ids.get()});
        libqz::qzRefPtr<TestItem> item(TestItem::Make(1));
        // State 0 without a value stands for a running job, which makes the job under test give
        // TWK_E_JOB_DEPENDS instead of moving on to the parsing name.
        item->SetProperty(u"File.FullItemIdList", 0);  // its job is running
        std::u16string awaited;
        EXPECT_EQ(Run<twk::TwkQueryInfoSmallIconIndexJob>(item.get(), &awaited), TWK_E_JOB_DEPENDS);
        EXPECT_EQ(awaited, u"File.FullItemIdList");
        EXPECT_FALSE(item->HasInfo(u"File.SysSmallIconIndex"));
        EXPECT_FALSE(item->HasProperty(u"File.SysSmallIconIndex")) << "a parked job marks nothing";
        // Plays the part of the finished list job: the value is put on the item and its state goes
        // from 0 to 1.
        item->SetInfo(u"File.FullItemIdList",
                      twk_test::WideValue(twk::util::PathToItemIdListString(platform::Utf8ToUtf16(text.string()))));
        item->SetProperty(u"File.FullItemIdList", 1);
        EXPECT_EQ(Run<twk::TwkQueryInfoSmallIconIndexJob>(item.get()), S_OK);
        EXPECT_EQ(Stored(item.get(), u"File.SysSmallIconIndex"), textIndex);
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.SysSmallIconIndex"), 1);
    }
    // The block above installed a server of its own, so the fixture's server is put back for the
    // cases that follow.
    twk::TwkQueryInfoServer::Install(&road_.server);

    // Items without a usable list or path (an FTP item): the kind decides.
    const struct {
        const char* what;
        HRESULT parseCode;
        const char16_t* parseName;
        HRESULT folderCode;
        bool isFolder;
        const char16_t* name;  // null: "File.Name" fails
        int32_t expected;      // -1: no value
    } cases[] = {
        {"a folder", E_FAIL, u"", S_OK, true, u"pub", folderIndex},
        {"a file by its name", E_FAIL, u"", S_OK, false, u"remote.txt", textIndex},
        {"a file whose name has no type", E_FAIL, u"", S_OK, false, u"README", fileIndex},
        {"a parsing name that is no local path", S_OK, u"ftp://host/pub/a.txt", S_OK, false, u"a.txt", textIndex},
        {"a folder with such a parsing name", S_OK, u"ftp://host/pub", S_OK, true, u"pub", folderIndex},
        {"an unknown kind", E_FAIL, u"", E_FAIL, false, u"x.txt", -1},
        {"no name", E_FAIL, u"", S_OK, false, nullptr, -1},
    };
    // In the second row, for example, list and parsing name fail, the kind says no folder, and
    // "remote.txt" has the type of notes.txt, hence textIndex. In the first row the kind alone
    // settles it and the name "pub" plays no part. With the kind unknown, even the good name
    // "x.txt" gives no index.
    uint32_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool small : {true, false}) {
            // A new item for each size, so nothing stored by the small job can serve the large
            // one. Seven cases in two sizes use the ids 10 to 23.
            libqz::qzRefPtr<TestItem> item(TestItem::Make(id++));
            item->Answer(u"File.FullItemIdList", E_FAIL);
            item->Answer(u"File.ParseName", c.parseCode, twk_test::WideValue(c.parseName));
            item->Answer(u"Private.IsFolder", c.folderCode, twk_test::BoolValue(c.isFolder));
            if (c.name) item->Answer(u"File.Name", S_OK, twk_test::WideValue(c.name));
            else item->Answer(u"File.Name", E_FAIL);
            const std::u16string name = small ? u"File.SysSmallIconIndex" : u"File.SysLargeIconIndex";
            const HRESULT r = small ? Run<twk::TwkQueryInfoSmallIconIndexJob>(item.get())
                                    : Run<twk::TwkQueryInfoLargeIconIndexJob>(item.get());
            // Finding no index still counts as success here, whereas the overlay job further down
            // ends with E_FAIL when it has no input.
            EXPECT_EQ(r, S_OK);
            EXPECT_EQ(Stored(item.get(), name), c.expected);
            EXPECT_EQ(twk::util::GetPropertyInt(item.get(), name), 1) << "done either way";
        }
    }
}

TEST_F(IconJobTest, LinksGetTheLinkOverlayAndPlainFilesNone)
{
    const fs::path plain = WriteFile("plain.txt", "x");
    const fs::path link = dir() / "link.txt";
    fs::create_symlink(plain, link);
    const fs::path dangling = dir() / "dangling";
    // The target is never created, so the overlay has to come from the link itself and not from
    // what it points to.
    fs::create_symlink(dir() / "gone", dangling);
    // No symbolic link but a text file whose Type=Link entry is enough for the link overlay.
    const fs::path desktop = WriteFile("site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=file:///tmp\n");
    const fs::path readOnly = WriteFile("fixed.txt", "x");
    fs::permissions(readOnly, fs::perms::owner_read);
    const fs::path secret = WriteFile("secret.txt", "x");
    fs::permissions(secret, fs::perms::none);
    // Root can write fixed.txt and read secret.txt whatever their mode, so the table expects 0
    // instead of 2 and 3 when the test runs as root.
    const bool root = ::geteuid() == 0;  // permissions do not bind root

    const struct {
        fs::path path;
        int32_t overlay;
        // The default lets the other rows leave this out; only the dangling link sets it to false
        // and skips the item-id list half of the loop.
        bool hasList = true;  // a dangling link names nothing the namespace can list
    } cases[] = {
        {plain, 0},
        {link, 1},
        {dangling, 1, false},
        {desktop, 1},
        {dir(), 0},
        {readOnly, root ? 0 : 2},
        {secret, root ? 0 : 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        // Through the parsing name of a file-system item, and through the item-id list.
        libqz::qzRefPtr<TestItem> fsItem(TestFsItem::Make(c.path.string()));
        EXPECT_EQ(Ask(fsItem.get(), u"File.SysIconOverlay"), c.overlay);
        if (!c.hasList) continue;
        libqz::qzRefPtr<TestItem> listed(TestItem::Make(2));
        const std::u16string list = twk::util::PathToItemIdListString(platform::Utf8ToUtf16(c.path.string()));
        // Stops the test if no list could be made; an empty text would otherwise be handed to the
        // job as a successful answer.
        ASSERT_FALSE(list.empty());
        listed->Answer(u"File.FullItemIdList", S_OK, twk_test::WideValue(list));
        EXPECT_EQ(Run<twk::TwkQueryInfoIconOverlayJob>(listed.get()), S_OK);
        EXPECT_EQ(Stored(listed.get(), u"File.SysIconOverlay"), c.overlay);
    }
    // Has to wait until the loop is over, because overlay 3 depends on the file having no
    // permissions.
    fs::permissions(secret, fs::perms::owner_all);

    // Neither a list nor a path: no value, a failure, the name still done.
    libqz::qzRefPtr<TestItem> nothing(TestItem::Make(3));
    nothing->Answer(u"File.FullItemIdList", E_FAIL);
    nothing->Answer(u"File.ParseName", E_FAIL);
    EXPECT_EQ(Run<twk::TwkQueryInfoIconOverlayJob>(nothing.get()), E_FAIL);
    EXPECT_FALSE(nothing->HasInfo(u"File.SysIconOverlay"));
    EXPECT_EQ(twk::util::GetPropertyInt(nothing.get(), u"File.SysIconOverlay"), 1);
    // A list text that is no list: a failure, not a guess.
    libqz::qzRefPtr<TestItem> broken(TestItem::Make(4));
    // The parsing name gets no answer on this item; the list query itself succeeds, so the failure
    // has to come from reading its text.
    broken->Answer(u"File.FullItemIdList", S_OK, twk_test::WideValue(u"not a list"));
    EXPECT_EQ(Run<twk::TwkQueryInfoIconOverlayJob>(broken.get()), E_FAIL);
}

TEST_F(IconJobTest, ProvidersAskForTheirJobOnlyWhenAnInputCanBeHad)
{
    twk::TwkQueryInfoArgs args;
    // Only the name is filled in, so the provider has to turn the call down before it looks at an
    // input.
    args.name = u"File.SysSmallIconIndex";
    EXPECT_EQ(small_->QueryInfo(args), E_INVALIDARG) << "no item";

    // The inputs come from providers of their own: state 1 without a value is a failure, state 0 a
    // job still running.
    libqz::qzRefPtr<twk_test::FakeProvider> parse(twk_test::FakeProvider::Make(u"File.ParseName"));
    libqz::qzRefPtr<twk_test::FakeProvider> ids(twk_test::FakeProvider::Make(u"File.FullItemIdList"));
    libqz::qzRefPtr<twk_test::FakeProvider> name(twk_test::FakeProvider::Make(u"File.Name"));
    // Lists the three icon providers again beside the fake ones, since queries for the icon names
    // and for their inputs both go through this server.
    InstalledServer road({small_.get(), large_.get(), overlay_.get(), parse.get(), ids.get(), name.get()});
    libqz::qzRefPtr<TestItem> item(TestItem::Make(1));
    for (const char16_t* input : {u"File.ParseName", u"File.FullItemIdList", u"File.Name"}) item->SetProperty(input, 1);
    for (const char16_t* asked : {u"File.SysSmallIconIndex", u"File.SysLargeIconIndex", u"File.SysIconOverlay"}) {
        TwkQueryInfo q;
        // An ordinary query this time, not QueryInfoImmediate: what counts is the provider's
        // answer, and the missing property shows that no job was set going.
        q.QueryInfo(asked, item.get());
        EXPECT_EQ(q.result, TWK_E_NO_SUCH_INFO) << platform::Utf16ToUtf8(asked) << ": the last need's failure";
        EXPECT_FALSE(item->HasProperty(asked)) << "no job";
    }

    // A pending need is passed on as incomplete, and no job is made yet.
    item->SetProperty(u"File.ParseName", 0);
    for (const char16_t* asked : {u"File.SysSmallIconIndex", u"File.SysLargeIconIndex", u"File.SysIconOverlay"}) {
        TwkQueryInfo q;
        q.QueryInfo(asked, item.get());
        EXPECT_EQ(q.result, TWK_E_QUERYINFO_INCOMPLETE) << platform::Utf16ToUtf8(asked);
        EXPECT_FALSE(item->HasProperty(asked));
    }

    // One input that can be had is enough: the provider asks for its job.
    item->SetInfo(u"File.ParseName", twk_test::WideValue(u"/x"));
    TwkQueryInfo peek;
    peek.QueryInfoWithFlags(u"File.SysIconOverlay", 0, item.get());
    // This code is how a provider asks for its job. It completes the three answers seen here: no
    // such info when the inputs have failed, incomplete while one is pending, and a job once one
    // has a value.
    EXPECT_EQ(peek.result, TWK_E_QUERYINFO_JOB);
}

}  // namespace
