/*
 * Opens folders on real directories and checks that changes on disk reach them as folder events
 * and updated items. Open registers a folder on the fixture's message window, lists the directory
 * and clears the recorder, so a test counts just what its own changes cause. The changes come from
 * shell commands, direct system calls or the folder itself. Notifications are handled while the
 * test thread pumps messages, so waiting is done with PumpUntil, and Settle gives unwanted events
 * time to appear before a test checks that there are none. Recorders must be deleted before their
 * folders are released.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkFsFolder.h"
#include "libqz/qzRefPtr.h"
#include "core/tab/CTwkDoc.h"
#include "platform/fs/change_notify.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/tasks/TwkMsgWnd.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/sys/TwkUtil_Address.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using twk::TwkFsFolder;
using Clock = std::chrono::steady_clock;

// The start of the message numbers for change notifications. Several folders may use it on one
// window, so the number alone does not tell them apart.
constexpr UINT kFirst = twk::cMsgFolderChangeNotifyFirst;

std::u16string W(const std::string& bytes) { return platform::Utf8ToUtf16(bytes); }

// Null items and missing values give "(none)". The text is copied, because the view points into
// the local value.
std::u16string Text(twk::TwkXItem* item, const char16_t* name)
{
    libqz::qzValue v;
    return item && item->GetInfo(name, v) ? std::u16string(v.WideStringView()) : u"(none)";
}

// A missing item or value gives UINT64_MAX, which cannot be confused with the 0 of an empty file.
uint64_t Size(twk::TwkXItem* item)
{
    libqz::qzValue v;
    return item && item->GetInfo(u"File.Size", v) ? v.ToUInt64() : UINT64_MAX;
}

// The folder events one folder raised, from any thread.
class Recorder {
public:
    explicit Recorder(TwkFsFolder* folder) : folder_(folder)
    {
        handle_ = folder->Connect([this](uint32_t code, void* payload) {
            std::lock_guard guard(lock_);
            // Events without a record are stored with id 0, which is also a valid item id, so Ids
            // has a meaning for item events only.
            const auto* record = static_cast<const twk::TwkFolderEvent*>(payload);
            seen_.push_back({code, record ? record->itemId : 0, Clock::now()});
        });
    }
    // Uses the folder, which must therefore still exist; TearDown deletes the recorders first for
    // this reason.
    ~Recorder() { folder_->Disconnect(handle_); }

    size_t Count(uint32_t code)
    {
        std::lock_guard guard(lock_);
        return std::count_if(seen_.begin(), seen_.end(), [code](const Seen& s) { return s.code == code; });
    }
    std::vector<uint32_t> Ids(uint32_t code)
    {
        std::lock_guard guard(lock_);
        std::vector<uint32_t> out;
        for (const Seen& s : seen_)
            if (s.code == code) out.push_back(s.id);
        return out;
    }
    // Without such an event the result is the latest possible time, so a check for an upper limit
    // fails instead of passing by accident.
    Clock::time_point FirstAt(uint32_t code)
    {
        std::lock_guard guard(lock_);
        for (const Seen& s : seen_)
            if (s.code == code) return s.at;
        return Clock::time_point::max();
    }
    void Clear()
    {
        std::lock_guard guard(lock_);
        seen_.clear();
    }

private:
    struct Seen {
        uint32_t code;
        uint32_t id;
        Clock::time_point at;
    };
    TwkFsFolder* folder_;
    libqz::qzSignal::Handle handle_;
    std::mutex lock_;
    std::vector<Seen> seen_;
};

// Waits longer than the slowest coalescing, so an event that should not come would.
void Settle()
{
    // The condition is never true, so this pumps for the full time: three times the quiet period.
    twk_test::PumpUntil([] { return false; }, std::chrono::milliseconds(platform::kUpdateDirQuietMs * 3));
}

// Waits for the command's end. A failed assertion leaves just this function, so the calling test
// goes on with the failure recorded.
void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Single quotes keep the shell from splitting or expanding the path. The path itself must not
// contain one.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

class FsChangeNotify : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        manager_.Start(0);
        twk::AttachTaskManager(&manager_);
        window_.Create(0, twk::kMsgWndIdController);
    }
    void TearDown() override
    {
        // The order matters: a recorder disconnects from its folder, so it goes before the
        // folder's reference is given back. Close may meet a folder that a test has already
        // closed.
        for (auto* r : recorders_) delete r;
        for (TwkFsFolder* f : folders_) {
            f->Close();
            f->Release();
        }
        manager_.Term();
        twk::AttachTaskManager(nullptr);
        TempDirTest::TearDown();
    }
    // A folder of the directory, listed, registered on the window with the message.
    TwkFsFolder* Open(const fs::path& path, UINT message, Recorder** recorder)
    {
        TwkFsFolder* folder = TwkFsFolder::Make(u"fs:" + W(path.string()));
        // A fatal assertion needs a function that returns nothing, so failures in here are
        // recorded with EXPECT and the code carries on.
        EXPECT_NE(folder, nullptr);
        folders_.push_back(folder);
        auto* r = new Recorder(folder);
        recorders_.push_back(r);
        // Registered before the listing starts, so that a change made while the directory is being
        // read is not lost between the two.
        EXPECT_TRUE(folder->EnableChangeNotify(&window_, message));
        folder->BeginEnumerate();
        EXPECT_TRUE(twk_test::PumpUntil([&] { return r->Count(twk::cEventFolderEndEnum) == 1; }, std::chrono::seconds(60)));
        r->Clear();
        *recorder = r;
        return folder;
    }
    // The key is the full path, not the file name. A found item comes with a reference that the
    // caller must release.
    static twk::TwkXItem* Find(TwkFsFolder* folder, const fs::path& path) { return folder->FindItemByKey(W(path.string())); }

    twk::TwkTaskManager manager_;
    twk::TwkMsgWnd window_;
    std::vector<TwkFsFolder*> folders_;
    std::vector<Recorder*> recorders_;
};

TEST_F(FsChangeNotify, RenameInPlaceKeepsTheIdAndMovesOutAndInAreSeen)
{
    WriteFile("old.txt", "12345");
    WriteFile("leaving", "x");
    fs::create_directory(dir() / "sub");  // not watched: the watch is not recursive
    WriteFile("sub/arriving", "abc");
    Recorder* events;
    TwkFsFolder* folder = Open(dir(), kFirst, &events);
    twk::TwkXItem* item = Find(folder, dir() / "old.txt");
    ASSERT_NE(item, nullptr);
    const uint32_t id = item->GetItemId();
    item->Release();

    // Another process renames in place: one 304 for the same id, the item read under its new name.
    const auto start = Clock::now();
    Shell("mv " + Q(dir() / "old.txt") + " " + Q(dir() / "new.txt"));
    ASSERT_TRUE(twk_test::PumpUntil([&] { return events->Count(twk::cEventFolderRenameItem) >= 1; }));
    EXPECT_LT(events->FirstAt(twk::cEventFolderRenameItem) - start, std::chrono::seconds(2));  // ~immediate; generous
    // One rename event is there already; this leaves time for a second one, or for a removal and a
    // new item in its place, before the checks.
    Settle();
    EXPECT_EQ(events->Ids(twk::cEventFolderRenameItem), std::vector<uint32_t>{id});
    EXPECT_EQ(Find(folder, dir() / "old.txt"), nullptr);
    item = Find(folder, dir() / "new.txt");
    ASSERT_NE(item, nullptr);
    // The same id under the new key shows that the item was renamed, not removed and added again.
    EXPECT_EQ(item->GetItemId(), id);
    EXPECT_EQ(Text(item, u"File.Name"), u"new.txt");
    EXPECT_EQ(Size(item), 5u);
    item->Release();

    // Moved out: removed here. Moved in: the plain folder reads its directory again.
    item = Find(folder, dir() / "leaving");
    ASSERT_NE(item, nullptr);
    const uint32_t leavingId = item->GetItemId();
    item->Release();
    events->Clear();
    Shell("mv " + Q(dir() / "leaving") + " " + Q(dir() / "sub/leaving") + " && mv " + Q(dir() / "sub/arriving") + " " +
          Q(dir() / "arriving"));
    ASSERT_TRUE(twk_test::PumpUntil([&] {
        twk::TwkXItem* arrived = Find(folder, dir() / "arriving");
        // The reference is given back at once. Afterwards the pointer serves only as a yes or no
        // and is not followed.
        if (arrived) arrived->Release();
        return arrived && events->Count(twk::cEventFolderDeleteItem) == 1;
    }));
    EXPECT_EQ(events->Ids(twk::cEventFolderDeleteItem), std::vector<uint32_t>{leavingId});
    // One new listing, for the arrival. The file that left is dealt with by its own notification
    // and needs none.
    EXPECT_EQ(events->Count(twk::cEventFolderBeginEnum), 1u);
    EXPECT_EQ(folder->GetItemCount(), 3u);  // new.txt, sub, arriving
}

TEST_F(FsChangeNotify, TwoFoldersOnOneWindowNeverTouchEachOthersItems)
{
    fs::create_directories(dir() / "one");
    fs::create_directories(dir() / "two");
    // Both directories hold a file of the same name, so a removal passed on by name to the wrong
    // folder would take the other one's item.
    WriteFile("one/a.txt", "1");
    WriteFile("two/a.txt", "2");
    Recorder *one, *two;
    TwkFsFolder* first = Open(dir() / "one", kFirst, &one);
    // A number past the range folds back onto the first one's: the registration still routes.
    TwkFsFolder* second = Open(dir() / "two", kFirst + 17, &two);
    EXPECT_EQ(second->GetChangeNotifyMessage(), kFirst);

    Shell("rm " + Q(dir() / "one/a.txt"));
    ASSERT_TRUE(twk_test::PumpUntil([&] { return one->Count(twk::cEventFolderDeleteItem) == 1; }));
    // The second folder must stay untouched, which can be judged only after a late notification
    // has had time to arrive.
    Settle();
    EXPECT_EQ(first->GetItemCount(), 0u);
    EXPECT_EQ(two->Count(twk::cEventFolderDeleteItem), 0u);
    twk::TwkXItem* kept = Find(second, dir() / "two/a.txt");
    EXPECT_NE(kept, nullptr);
    libqz::qzSafeRelease(kept);
    EXPECT_EQ(second->GetItemCount(), 1u);
}

TEST_F(FsChangeNotify, AFileWrittenInChunksEndsWithItsFinalSizeAndKeepsItsSelection)
{
    WriteFile("download.bin", "");
    Recorder* events;
    TwkFsFolder* folder = Open(dir(), kFirst, &events);
    // This reference is kept to the end, so the sizes below are read from the same object. The
    // folder must update the item in place and not replace it.
    twk::TwkXItem* item = Find(folder, dir() / "download.bin");
    ASSERT_NE(item, nullptr);
    item->SetProperty(u"Private.Select", 1);
    const fs::path path = dir() / "download.bin";
    for (int chunk = 0; chunk < 50; ++chunk) {
        // Each round opens, appends 10 bytes and closes again, like a slow download. 50 rounds
        // give the 500 bytes expected below.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "0123456789", 10), 10);
        ::close(fd);
        // Lets messages through while the file is still growing, so updates can be handled between
        // the chunks and an early size has to be corrected later.
        twk_test::PumpUntil([] { return false; }, std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(twk_test::PumpUntil([&] { return Size(item) == 500u; }));
    Settle();
    EXPECT_EQ(Size(item), 500u);
    EXPECT_GE(events->Count(twk::cEventFolderUpdateItem), 1u);
    // Fewer updates than chunks shows that changes close together are merged, while the final size
    // must still get through.
    EXPECT_LT(events->Count(twk::cEventFolderUpdateItem), 50u);
    int32_t selected = 0;
    EXPECT_TRUE(item->GetProperty(u"Private.Select", selected));
    EXPECT_EQ(selected, 1);

    // A later change of the same file is handled again.
    std::ofstream(path, std::ios::app) << "tail";
    EXPECT_TRUE(twk_test::PumpUntil([&] { return Size(item) == 504u; }));
    item->Release();
}

TEST_F(FsChangeNotify, TheFoldersOwnOperationsAreReportedOnce)
{
    WriteFile("mine.txt", "1");
    WriteFile("doomed.txt", "2");
    Recorder* events;
    TwkFsFolder* folder = Open(dir(), kFirst, &events);
    twk::TwkXItem* item = Find(folder, dir() / "mine.txt");
    ASSERT_NE(item, nullptr);
    const uint32_t id = item->GetItemId();
    item->Release();
    twk::TwkXItem* doomed = Find(folder, dir() / "doomed.txt");
    ASSERT_NE(doomed, nullptr);
    const uint32_t doomedId = doomed->GetItemId();
    doomed->Release();

    // Announced by the folder and seen by the kernel: one event each, also when both
    // announcements come before the kernel's reports.
    HRESULT result;
    // Keeps the kernel's reports back, so both of the folder's own announcements are made before
    // the first report is read.
    platform::ChangeNotifyHoldReader(true);
    ASSERT_EQ(folder->RenameItem(result, id, u"yours.txt"), S_OK);
    ASSERT_EQ(folder->DeleteItem(result, doomedId, 0), S_OK);
    // Pumps while the reader is still held, so the folder's announcements are handled first and
    // the reports then describe changes it already knows.
    twk_test::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    platform::ChangeNotifyHoldReader(false);
    ASSERT_TRUE(twk_test::PumpUntil(
        [&] { return events->Count(twk::cEventFolderRenameItem) >= 1 && events->Count(twk::cEventFolderDeleteItem) >= 1; }));
    // The wait above ends at the first event of each kind. A repeated one from the kernel's side
    // would turn up during this time.
    Settle();
    EXPECT_EQ(events->Ids(twk::cEventFolderRenameItem), std::vector<uint32_t>{id});
    EXPECT_EQ(events->Ids(twk::cEventFolderDeleteItem), std::vector<uint32_t>{doomedId});
    ASSERT_EQ(folder->GetItemCount(), 1u);
    item = Find(folder, dir() / "yours.txt");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemId(), id);
    item->Release();
}

TEST_F(FsChangeNotify, ATemporaryFileSavedOverAnEntryUpdatesThatEntry)
{
    WriteFile("doc.txt", "old");
    Recorder* events;
    TwkFsFolder* folder = Open(dir(), kFirst, &events);
    twk::TwkXItem* item = Find(folder, dir() / "doc.txt");
    ASSERT_NE(item, nullptr);
    const uint32_t id = item->GetItemId();
    item->Release();
    // Writes a new file beside the old one and moves it over the name, as many programs save. The
    // watched name then belongs to a different file.
    Shell("printf 'new text' > " + Q(dir() / ".doc.tmp") + " && mv " + Q(dir() / ".doc.tmp") + " " + Q(dir() / "doc.txt"));
    ASSERT_TRUE(twk_test::PumpUntil([&] {
        twk::TwkXItem* now = Find(folder, dir() / "doc.txt");
        // "new text" has 8 bytes and "old" has 3, so the size tells whether the entry was read
        // again after the replacement.
        const bool done = now && Size(now) == 8u;
        libqz::qzSafeRelease(now);
        return done;
    }));
    Settle();
    EXPECT_EQ(folder->GetItemCount(), 1u);
    item = Find(folder, dir() / "doc.txt");
    ASSERT_NE(item, nullptr);
    // The entry keeps its id although the file behind it was replaced, so whatever refers to the
    // item by id stays valid.
    EXPECT_EQ(item->GetItemId(), id);
    item->Release();
}

TEST_F(FsChangeNotify, FilesCopiedInArriveThroughOneCoalescedUpdate)
{
    fs::create_directories(dir() / "shown");
    fs::create_directories(dir() / "source");
    for (int i = 0; i < 1000; ++i) WriteFile("source/f" + std::to_string(i), "x");
    Recorder* events;
    TwkFsFolder* folder = Open(dir() / "shown", kFirst, &events);
    // The "/." copies the contents of the source and not the directory itself. The source lies
    // beside the watched directory, so creating it there causes no items.
    Shell("cp -r " + Q(dir() / "source") + "/. " + Q(dir() / "shown") + "/");
    ASSERT_TRUE(twk_test::PumpUntil([&] { return folder->GetItemCount() == 1000u; }, std::chrono::seconds(60)));
    Settle();
    // One in practice; the latest-delivery cap could split a copy on a very slow machine.
    EXPECT_GE(events->Count(twk::cEventFolderBeginEnum), 1u);
    EXPECT_LE(events->Count(twk::cEventFolderBeginEnum), 3u);
    // Holds even if the copy is split over several listings, because a later listing must not add
    // again what is already held.
    EXPECT_EQ(events->Count(twk::cEventFolderCreateItem), 1000u);
}

TEST_F(FsChangeNotify, AnOverflowedQueueReadsTheDirectoryAgain)
{
    WriteFile("first", "");
    Recorder* events;
    TwkFsFolder* folder = Open(dir(), kFirst, &events);
    // Used when the system's limit cannot be read from the file below.
    int queued = 16384;
    if (std::ifstream in("/proc/sys/fs/inotify/max_queued_events"); in) in >> queued;
    // Reckons with two queued events for a created and closed file. With 16384 that makes 8292
    // files and 16584 events, more than the queue holds.
    const int files = queued / 2 + 100;
    // With the reader held nothing empties the kernel's queue, so it overflows for certain and not
    // just on a slow machine.
    platform::ChangeNotifyHoldReader(true);
    for (int i = 0; i < files; ++i) {
        const int fd = ::open((dir() / ("n" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Its removal comes after the queue is full: the kernel loses it.
    fs::remove(dir() / "first");
    platform::ChangeNotifyHoldReader(false);
    ASSERT_TRUE(twk_test::PumpUntil(
        [&] {
            twk::TwkXItem* first = Find(folder, dir() / "first");
            libqz::qzSafeRelease(first);
            return !first && folder->GetItemCount() == static_cast<uint32_t>(files);
        },
        std::chrono::seconds(120)));
    EXPECT_GE(events->Count(twk::cEventFolderBeginEnum), 1u);
    // The report of this removal was lost, so the new listing has to notice what is gone as well
    // as what is new, and raise the delete event itself.
    EXPECT_EQ(events->Count(twk::cEventFolderDeleteItem), 1u);
    EXPECT_EQ(Find(folder, dir() / "first"), nullptr);
}

TEST_F(FsChangeNotify, AClosedFolderReactsToNothingAndNavigationsLeaveNoWatches)
{
    WriteFile("a", "");
    WriteFile("b", "");
    Recorder* events;
    TwkFsFolder* folder = Open(dir(), kFirst, &events);
    // Taken as a difference and not as a fixed number, so watches that exist for other reasons do
    // not disturb the test.
    const size_t watches = platform::ChangeNotifyWatchCount();
    folder->Close();
    EXPECT_FALSE(folder->IsChangeNotifyEnabled());
    EXPECT_EQ(platform::ChangeNotifyWatchCount(), watches - 1);
    // Makes one removal, one new file and one rename. The closed folder still exists and its
    // recorder is still connected, so a late reaction would be recorded.
    Shell("rm " + Q(dir() / "a") + " && touch " + Q(dir() / "c") + " && mv " + Q(dir() / "b") + " " + Q(dir() / "d"));
    Settle();
    EXPECT_EQ(events->Count(twk::cEventFolderDeleteItem), 0u);
    EXPECT_EQ(events->Count(twk::cEventFolderRenameItem), 0u);
    EXPECT_EQ(events->Count(twk::cEventFolderBeginEnum), 0u);

    // A thousand navigations: each folder registered and closed again.
    for (int i = 0; i < 1000; ++i) {
        TwkFsFolder* next = TwkFsFolder::Make(u"fs:" + W(dir().string()));
        ASSERT_NE(next, nullptr);
        ASSERT_TRUE(next->EnableChangeNotify(&window_, kFirst));
        next->Close();
        next->Release();
    }
    EXPECT_EQ(platform::ChangeNotifyWatchCount(), watches - 1);
    // A folder released without closing gives its registration back as well.
    TwkFsFolder* dropped = TwkFsFolder::Make(u"fs:" + W(dir().string()));
    ASSERT_TRUE(dropped->EnableChangeNotify(&window_, kFirst));
    EXPECT_EQ(platform::ChangeNotifyWatchCount(), watches);
    // This is the last reference, so the registration must end with the folder's destruction,
    // without a Close before it.
    dropped->Release();
    EXPECT_EQ(platform::ChangeNotifyWatchCount(), watches - 1);
}

TEST_F(FsChangeNotify, EveryNavigationOfATabRegistersWithTheFirstNumber)
{
    fs::create_directories(dir() / "one");
    fs::create_directories(dir() / "two");
    WriteFile("one/x", "");
    WriteFile("two/y", "");
    twk::CTwkDoc doc;
    twk::TwkController& controller = doc.GetController();
    // Gives a new file system factory whatever the address is; the test navigates to such
    // addresses only.
    controller.SetFactoryFinder([](const std::u16string&) -> twk::TwkXFolderFactory* { return QZ_NEW(twk::TwkFsFolderFactory); });
    ASSERT_TRUE(controller.CreateMsgWnd(0));
    std::vector<TwkFsFolder*> shown;
    // The third step returns to the first directory, so an address that was shown before must
    // register anew.
    for (const char* name : {"one", "two", "one"}) {
        const std::u16string address = twk::util::MakeAddress(u"fs", W((dir() / name).string()));
        ASSERT_TRUE(controller.SetAddress(address));
        TwkFsFolder* folder = nullptr;
        ASSERT_TRUE(twk_test::PumpUntil([&] {
            libqz::qzRefPtr<twk::TwkXFolder> now = doc.GetFolder();
            folder = dynamic_cast<TwkFsFolder*>(now.get());
            // The document may still show the previous folder, so the address is compared as well.
            // One item means that the listing has got through.
            return folder && folder->GetAddress() == address && folder->GetItemCount() == 1;
        }));
        EXPECT_TRUE(folder->IsChangeNotifyEnabled());
        EXPECT_EQ(folder->GetChangeNotifyMessage(), kFirst);
        // Folders left behind must have given up their registration. The comparison of pointers
        // allows for the same object being shown again.
        for (TwkFsFolder* before : shown) EXPECT_FALSE(before == folder || before->IsChangeNotifyEnabled());
        // Keeps the folder alive after the document has let go of it, so the later rounds can
        // still ask whether it is registered.
        folder->AddRef();
        shown.push_back(folder);
    }
    // The shown folder follows its directory through the tab's window.
    Shell("rm " + Q(dir() / "one/x"));
    EXPECT_TRUE(twk_test::PumpUntil([&] { return shown.back()->GetItemCount() == 0; }));
    // Taking the folder out of the document must end its registration, even though the test still
    // holds a reference to it.
    doc.SetFolder(nullptr);
    EXPECT_FALSE(shown.back()->IsChangeNotifyEnabled());
    for (TwkFsFolder* f : shown) f->Release();
}

}  // namespace
