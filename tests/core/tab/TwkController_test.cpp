// The tab's controller and document on fake folders and factories: the switching sequence, the
// history and its steps, coalescing, the relay, in-place reloads and the document's addresses.

#include "core/tab/CTwkDoc.h"
#include "core/tab/TwkController.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libqz/qzObject.h"
#include "support/stub_folder.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "core/items/TwkXFactory.h"
#include "core/items/test_item.h"
#include "core/sys/TwkUtil_Address.h"

#include <unistd.h>

namespace {

using namespace twk;
using twk_test::PumpUntil;

// What happened, in order: controller events as numbers, folder calls as texts.
struct Trace {
    // One list for events and folder calls, so that their order relative to each other can be
    // checked. It has no lock: where a test raises events from another thread, the test thread is
    // blocked in a join or a wait meanwhile.
    std::vector<std::string> lines;
    void Add(std::string s) { lines.push_back(std::move(s)); }
};

// A folder that answers its address (possibly normalised), its name and parent, and records its
// calls into the shared trace.
class RecFolder : public libqz::qzObjectRoot<RecFolder, twk_test::StubFolder> {
public:
    static constexpr libqz::qzGuid kId{0x6B1C2D3E, 0x1111, 0x4222, {1, 3, 5, 7, 9, 11, 13, 15}};

    RecFolder(std::shared_ptr<Trace> trace, std::u16string address) : trace_(std::move(trace)), address_(std::move(address)) {}

    void Close() override
    {
        ++closes;
        trace_->Add("close " + Narrow(address_));
        // The event comes from a second thread because a lock held by the caller of Close would
        // stop that thread, whereas the calling thread might pass a lock it already owns.
        if (raiseOnClose) {
            // Like an enumerator that is raising an event while the folder waits for it to end.
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> ended = done->get_future();
            std::thread([this, done] {
                RaiseFolderEvent(cEventFolderEndEnum);
                done->set_value();
            }).detach();
            // The wait is limited, so a blocked event shows as false after 20 seconds instead of
            // hanging the test. The promise is shared with the detached thread, which may still
            // need it after Close has given up.
            closeRaiseEnded = ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        }
    }
    void BeginEnumerate() override
    {
        ++enumerations;
        trace_->Add("enum " + Narrow(address_));
    }
    // The base class keeps the document for GetWindow. Detaching with null is not traced, so the
    // expected sequences hold a "window" line only for a folder being attached.
    void SetWindow(CTwkDoc* document) override
    {
        StubFolder::SetWindow(document);
        if (document) trace_->Add("window " + Narrow(address_));
    }
    // An empty member counts as "no such information": the answer is false and `value` stays
    // untouched. That is how a test makes a folder without a title, or a root without a parent.
    bool GetInfo(const std::u16string& name, libqz::qzValue& value) override
    {
        if (name == u"Address" && !address_.empty()) value.SetWideString(address_);
        else if (name == u"NameInFolder" && !title.empty()) value.SetWideString(title);
        else if (name == u"ParentAddress" && !parent.empty()) value.SetWideString(parent);
        else return false;
        return true;
    }
    // True means that the folder has moved by itself and the controller only has to reload it;
    // false sends the controller on to look for an address.
    bool BrowseInto(uint32_t) override { return browseInPlace; }
    bool BrowseParent() override { return browseInPlace; }
    // The caller gets a reference of its own and must release it. An unknown id gives null.
    TwkXItem* GetItemById(uint32_t id) override
    {
        auto it = items.find(id);
        if (it == items.end()) return nullptr;
        it->second->AddRef();
        return it->second;
    }
    // Raises a folder event on its own signal as a folder thread does.
    void RaiseFolderEvent(uint32_t code) { RaiseEvent(code, nullptr); }

    // Cuts each character down to one byte without converting it, so it suits only the ASCII
    // addresses used here.
    static std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

    std::atomic<int> closes{0}, enumerations{0};
    std::u16string title, parent;
    bool browseInPlace = false;
    bool raiseOnClose = false;
    bool closeRaiseEnded = false;
    std::map<uint32_t, TwkXItem*> items;  // not owned by the folder in these tests

private:
    std::shared_ptr<Trace> trace_;
    std::u16string address_;
};

// Takes "f:" addresses; makes a RecFolder unless the address says "nofolder". With `normalise`
// the folder's own address gets a trailing "/".
class RecFactory : public libqz::qzObjectRoot<RecFactory, TwkXFolderFactory> {
public:
    static constexpr libqz::qzGuid kId{0x6B1C2D3F, 0x1111, 0x4222, {1, 3, 5, 7, 9, 11, 13, 15}};
    explicit RecFactory(std::shared_ptr<Trace> trace) : trace_(std::move(trace)) {}

    bool CanHandle(const std::u16string& address) override { return address.rfind(u"f:", 0) == 0; }
    // The new folder ends up with two references: the one from QZ_NEW goes to the caller, the
    // added one stays in `made`. A test can therefore still look at a folder after the controller
    // has let it go.
    TwkXFolder* Create(const std::u16string& address) override
    {
        if (address.find(u"nofolder") != std::u16string::npos) return nullptr;
        std::u16string own = address;
        // back() needs a non-empty text, which the "f:" demanded by CanHandle ensures. An address
        // that already ends in "/" is left alone, so a normalised address opened again stays the
        // same.
        if (normalise && own.back() != u'/') own += u'/';
        RecFolder* folder = QZ_NEW(RecFolder, trace_, own);
        folder->AddRef();
        made.push_back(folder);
        return folder;
    }
    ~RecFactory() override
    {
        for (RecFolder* f : made) f->Release();
    }

    bool normalise = false;
    std::vector<RecFolder*> made;  // one reference each, for the test to look at

private:
    std::shared_ptr<Trace> trace_;
};

// Takes item-id list addresses (and makes nothing).
class ListFactory : public libqz::qzObjectRoot<ListFactory, TwkXFolderFactory> {
public:
    // Only CanHandle matters to the tests: it makes the list form count as supported when an
    // address for a directory is chosen.
    static constexpr libqz::qzGuid kId{0x6B1C2D40, 0x1111, 0x4222, {1, 3, 5, 7, 9, 11, 13, 15}};
    bool CanHandle(const std::u16string& a) override { return a.rfind(u"itemidlist:", 0) == 0; }
    TwkXFolder* Create(const std::u16string&) override { return nullptr; }
};

// Sets up one document whose controller finds RecFactory and reports its events into the trace.
// Navigation is posted to the message window, so a test has to run the event loop, through Go or
// Handle, before it looks at the result.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AttachCore(&sys_, &state_);
        trace_ = std::make_shared<Trace>();
        factory_ = QZ_NEW(RecFactory, trace_);
        doc_ = std::make_unique<CTwkDoc>();
        // Hands out a reference that the controller has to release. Null means that no factory
        // takes the address, which ends in a refusal.
        Controller().SetFactoryFinder([this](const std::u16string& address) -> TwkXFolderFactory* {
            if (!factory_->CanHandle(address)) return nullptr;
            factory_->AddRef();
            return factory_;
        });
        Controller().SetActivator([this] { ++activations_; });
        Controller().Connect([this](uint32_t code, void*) { trace_->Add(std::to_string(code)); });
        // Requests made before this window exists are lost, so no test could navigate without it.
        Controller().CreateMsgWnd(0);
    }
    void TearDown() override
    {
        // The document goes first, while the core and the factory it works with still exist; the
        // core is detached last.
        doc_.reset();
        factory_->Release();
        AttachCore(nullptr, nullptr);
    }

    TwkController& Controller() { return doc_->GetController(); }
    // Navigates and waits until the request was handled.
    void Go(const std::u16string& address)
    {
        ASSERT_TRUE(Controller().SetAddress(address));
        Handle();
    }
    void Handle()
    {
        // The pending address becomes empty once the request is handled, also when it is refused.
        // With nothing pending this returns at once, which suits a step that has nowhere to go.
        // The extra processEvents runs messages still queued. A failed ASSERT leaves only this
        // helper, not the calling test.
        ASSERT_TRUE(PumpUntil([this] { return Controller().GetPendingAddress().empty(); }));
        QCoreApplication::processEvents();
    }
    std::vector<std::string> TakeTrace()
    {
        // A moved-from vector has no specified content, hence the clear before it is used again.
        auto lines = std::move(trace_->lines);
        trace_->lines.clear();
        return lines;
    }
    static std::vector<std::u16string> H(std::initializer_list<const char16_t*> list)
    {
        return std::vector<std::u16string>(list.begin(), list.end());
    }

    TwkSys sys_;
    TwkPropertyMap state_;
    std::shared_ptr<Trace> trace_;
    RecFactory* factory_ = nullptr;
    std::unique_ptr<CTwkDoc> doc_;
    int activations_ = 0;
};

TEST_F(ControllerTest, SwitchRunsTheFixedSequenceAndClosesTheOldFolderOnce)
{
    Go(u"f:a");
    TakeTrace();
    // Two message numbers are drawn for the folder f:a so that the reset to 0 by the switch below
    // can be seen.
    Controller().NextChangeNotifyMessage();
    Controller().NextChangeNotifyMessage();
    EXPECT_EQ(Controller().GetChangeNotifyCounter(), 2);

    Go(u"f:b");
    // The old folder is closed between 703 and 704, and the new one gets its window between 701
    // and 702. Enumeration comes last, so no item of f:b can be reported before receivers have had
    // 702.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"703", "close f:a", "704", "701", "window f:b", "702", "enum f:b"}));
    EXPECT_EQ(factory_->made[0]->closes.load(), 1);
    EXPECT_EQ(Controller().GetChangeNotifyCounter(), 0);
    EXPECT_EQ(doc_->GetAddress(), u"f:b");
    EXPECT_EQ(Controller().GetHistory(), H({u"f:b", u"f:a"}));
    EXPECT_EQ(activations_, 2);
}

TEST_F(ControllerTest, TheOldFolderIsClosedOutsideTheGlobalEventLock)
{
    Go(u"f:a");
    RecFolder* old = factory_->made[0];
    old->AddRef();
    old->raiseOnClose = true;
    Go(u"f:b");
    // If the controller held the global event lock during Close, the raising thread could not
    // finish, the 20 seconds would run out and this would be false.
    EXPECT_TRUE(old->closeRaiseEnded);
    old->raiseOnClose = false;
    old->Release();
}

TEST_F(ControllerTest, AnAddressThatOpensNoFolderChangesNothingAndIsToldAndLogged)
{
    std::vector<std::u16string> told, logged;
    Controller().SetRefusal([&](const std::u16string& text) { told.push_back(text); });
    // The sink refers to a local vector, so it has to be taken out again at the end of the test.
    SetLogSink([&](const std::u16string& text) {
        if (text.rfind(u"error:", 0) == 0) logged.push_back(text);
    });
    // Before any folder, and with one shown: no event, no closed folder, the history as it was.
    for (const char16_t* shown : {u"", u"f:a"}) {
        if (*shown) Go(shown);
        // Two ways to fail: no factory takes "x:unknown", while "f:nofolder" has a factory that
        // returns null.
        for (const char16_t* address : {u"x:unknown", u"f:nofolder"}) {
            SCOPED_TRACE(RecFolder::Narrow(address));
            TakeTrace();
            const auto history = Controller().GetHistory();
            const int activations = activations_;
            told.clear();
            logged.clear();
            // Posting such an address still succeeds, as Go asserts; the refusal comes only when
            // the request is handled.
            Go(address);
            // Not even 703 is raised, so the new folder must be obtained before the old one is
            // touched.
            EXPECT_TRUE(TakeTrace().empty());
            EXPECT_EQ(doc_->GetAddress(), shown);
            EXPECT_EQ(Controller().GetHistory(), history);
            EXPECT_EQ(activations_, activations);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find(address), std::u16string::npos);
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_NE(logged[0].find(address), std::u16string::npos);
        }
    }
    EXPECT_EQ(factory_->made.size(), 1u);
    EXPECT_EQ(factory_->made[0]->closes.load(), 0);
    SetLogSink({});
}

TEST_F(ControllerTest, TheRefusalNamesAMissingPathAsMissing)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path base = std::filesystem::temp_directory_path() / ("twk-refusal-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base);
    std::ofstream(base / "file") << "x";
    const std::u16string missing = (base / "gone").u16string();
    const std::u16string file = (base / "file").u16string();
    struct Case {
        std::u16string address;
        std::u16string text;
    };
    // Only an absolute path that does not exist gets the "not found" text; an existing file gets
    // "could not be opened". Where a path can be read from the address, even from an item-id list,
    // the path is shown. Otherwise the address appears as it stands, as with "fs:relative" and
    // "itemidlist:AAA".
    const Case cases[] = {
        {util::MakeAddress(u"fs", missing), u"フォルダが見つかりません。\n" + missing},
        {util::MakeAddress(u"fs", file), u"フォルダを開けませんでした。\n" + file},
        {util::MakeAddress(u"itemidlist", util::PathToItemIdListString(file)), u"フォルダを開けませんでした。\n" + file},
        {u"fs:relative", u"フォルダを開けませんでした。\nfs:relative"},
        {u"itemidlist:AAA", u"フォルダを開けませんでした。\nitemidlist:AAA"},
        {u"x:unknown", u"フォルダを開けませんでした。\nx:unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(TwkController::RefusalText(c.address), c.text) << RecFolder::Narrow(c.address);
    std::filesystem::remove_all(base);
}

TEST_F(ControllerTest, BackAndForwardWalkTheRecordedOrder)
{
    Go(u"f:A");
    Go(u"f:B");
    Go(u"f:C");
    const auto history = H({u"f:C", u"f:B", u"f:A"});
    struct Step {
        bool back;
        const char16_t* shown;
    };
    // From C, three steps back show B, A and again A, because the oldest entry is the end; three
    // steps forward show B, C and again C. Steps move only the position, so the history keeps its
    // order throughout.
    for (Step step : {Step{true, u"f:B"}, Step{true, u"f:A"}, Step{true, u"f:A"}, Step{false, u"f:B"},
                      Step{false, u"f:C"}, Step{false, u"f:C"}}) {
        step.back ? Controller().GoBack() : Controller().GoForward();
        Handle();
        EXPECT_EQ(doc_->GetAddress(), step.shown);
        EXPECT_EQ(Controller().GetHistory(), history);
    }
    // An ordinary navigation afterwards moves its address to the front.
    Controller().GoBack();
    Handle();
    // The step back has left B on show. Visiting A as a normal request turns C, B, A into A, C, B:
    // the entry moves and is not doubled.
    Go(u"f:A");
    EXPECT_EQ(Controller().GetHistory(), H({u"f:A", u"f:C", u"f:B"}));
}

TEST_F(ControllerTest, HistoryKeepsTwentyDistinctAddressesMostRecentFirst)
{
    // The letters run from 'a' to 'u', one address more than the 20 that are kept. AddHistory is
    // called directly, so no folder is opened.
    for (int i = 0; i < 21; ++i) Controller().AddHistory(u"f:" + std::u16string(1, char16_t(u'a' + i)));
    auto history = Controller().GetHistory();
    ASSERT_EQ(history.size(), 20u);
    EXPECT_EQ(history.front(), u"f:u");
    EXPECT_EQ(history.back(), u"f:b");  // f:a dropped

    Controller().AddHistory(u"f:k");  // a revisit from the middle
    history = Controller().GetHistory();
    EXPECT_EQ(history.size(), 20u);
    EXPECT_EQ(history.front(), u"f:k");
    EXPECT_EQ(std::count(history.begin(), history.end(), u"f:k"), 1);
}

TEST_F(ControllerTest, HistoryIsKeyedOnTheFoldersOwnAddress)
{
    factory_->normalise = true;
    Go(u"f:A");
    Go(u"f:B");
    // The requests were "f:A" and "f:B", but the entries carry the "/" that the folders report.
    // The step back then asks for "f:A/", which the factory leaves as it is.
    EXPECT_EQ(Controller().GetHistory(), H({u"f:B/", u"f:A/"}));
    Controller().GoBack();
    Handle();
    EXPECT_EQ(doc_->GetAddress(), u"f:A/");
}

TEST_F(ControllerTest, TwoRequestsBeforeHandlingSwitchOnceToTheSecond)
{
    Go(u"f:a");
    TakeTrace();
    ASSERT_TRUE(Controller().SetAddress(u"f:b"));
    ASSERT_TRUE(Controller().SetAddress(u"f:c"));
    Handle();
    QCoreApplication::processEvents();
    // The second request overwrites the pending address, so the switch goes straight from a to c.
    // Only two folders are made in all, which shows that f:b was not even created.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"703", "close f:a", "704", "701", "window f:c", "702", "enum f:c"}));
    EXPECT_EQ(factory_->made.size(), 2u);
    EXPECT_EQ(Controller().GetHistory(), H({u"f:c", u"f:a"}));
}

TEST_F(ControllerTest, AStepReplacedByAnotherRequestLeavesThatRequestRecorded)
{
    Go(u"f:A");
    Go(u"f:B");
    Controller().GoBack();                         // would step to A ...
    ASSERT_TRUE(Controller().SetAddress(u"f:D"));  // ... but D replaces it first
    Handle();
    EXPECT_EQ(doc_->GetAddress(), u"f:D");
    // D has to be recorded like any normal request. If the mark of the dropped step survived, D
    // would pass for a move within the history and be missing here.
    EXPECT_EQ(Controller().GetHistory(), H({u"f:D", u"f:B", u"f:A"}));
}

TEST_F(ControllerTest, APostBeforeTheWindowExistsIsLost)
{
    // CreateMsgWnd is not called for this document, so SetAddress has nowhere to post and returns
    // false. Running the loop shows that nothing arrives later either.
    CTwkDoc fresh;
    EXPECT_FALSE(fresh.GetController().SetAddress(u"f:a"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fresh.GetAddress().empty());
}

TEST_F(ControllerTest, RelayPassesFolderEventsFromAnyThreadAndOnlyFilterEventsAreReceived)
{
    Go(u"f:a");
    TakeTrace();
    RecFolder* folder = factory_->made[0];
    std::thread worker([folder] {
        folder->RaiseFolderEvent(cEventFolderBeginEnum);
        folder->RaiseFolderEvent(cEventFolderCreateItem);
        folder->RaiseFolderEvent(cEventJobStart);  // no folder event: not relayed
    });
    // The join ends the worker's writes to the trace, which has no lock, before this thread adds
    // to it or reads it.
    worker.join();
    Controller().SendEvent(cEventViewUpdateFilter, nullptr);
    Controller().SendEvent(cEventViewCreateItem, nullptr);  // ignored
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"300", "302", "615"}));

    // The relay outlives the tab without reaching it.
    folder->AddRef();
    // The folder is kept alive by its own reference while the tab goes, so the next event finds a
    // relay without a controller behind it.
    doc_.reset();
    folder->RaiseFolderEvent(cEventFolderEndEnum);
    folder->Release();
    doc_ = std::make_unique<CTwkDoc>();
}

TEST_F(ControllerTest, AReceiverOnAFolderThreadCannotWaitForTheWindowThread)
{
    Go(u"f:a");
    RecFolder* folder = factory_->made[0];
    platform::Window uiWindow;  // lives on this (the user-interface) thread
    // Starts at -1 so that a receiver that never ran differs from a send that returned 0 without
    // waiting.
    std::atomic<LRESULT> answer{-1};
    Controller().Connect([&](uint32_t code, void*) {
        if (code == cEventFolderCreateItem) answer = platform::SendMessage(uiWindow.GetHandle(), WM_APP, 0, 0);
    });
    // This thread does not run its loop while it waits: a send that waited would never end.
    auto raised = std::async(std::launch::async, [folder] { folder->RaiseFolderEvent(cEventFolderCreateItem); });
    // This thread owns uiWindow but is blocked here and handles no messages. The folder thread can
    // finish only if its SendMessage returns without waiting for the window.
    ASSERT_EQ(raised.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(answer.load(), 0);
}

TEST_F(ControllerTest, OtherWindowMessagesGoOnToTheTabSignal)
{
    std::vector<uint32_t> seen;
    Controller().Connect([&](uint32_t code, void*) {
        if (code >= cMsgFolderChangeNotifyFirst) seen.push_back(code);
    });
    // The counter starts at 0, so the first number drawn is the first of the range. The controller
    // does not handle it itself and passes it on to the signal as a code.
    const UINT message = Controller().NextChangeNotifyMessage();
    EXPECT_EQ(message, cMsgFolderChangeNotifyFirst);
    ASSERT_TRUE(platform::PostMessage(Controller().GetMsgWndHandle(), message, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen.front(), cMsgFolderChangeNotifyFirst);
}

TEST_F(ControllerTest, ResetAndRefreshKeepTheFolderAndTheHistory)
{
    Go(u"f:a");
    RecFolder* folder = factory_->made[0];
    TakeTrace();
    Controller().ResetFolder();
    // The reset runs at once, without the message loop, and goes through the full sequence with
    // the same folder object: closed, attached again, enumerated again.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"703", "close f:a", "704", "701", "window f:a", "702", "enum f:a"}));
    EXPECT_EQ(doc_->GetAddress(), u"f:a");
    EXPECT_EQ(factory_->made.size(), 1u);

    Controller().RefreshFolder();
    // A refresh only enumerates again, between 705 and 706. The folder is neither closed nor
    // attached anew, so its count of closes stays at the 1 from the reset.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"705", "enum f:a", "706"}));
    EXPECT_EQ(folder->closes.load(), 1);
    EXPECT_EQ(Controller().GetHistory(), H({u"f:a"}));

    // Without a folder nothing is raised.
    CTwkDoc empty;
    std::vector<uint32_t> raised;
    empty.GetController().Connect([&](uint32_t code, void*) { raised.push_back(code); });
    empty.GetController().RefreshFolder();
    empty.GetController().ResetFolder();
    EXPECT_TRUE(raised.empty());
}

TEST_F(ControllerTest, BrowseItemTable)
{
    Go(u"f:a");
    RecFolder* folder = factory_->made[0];
    auto* dir = twk_test::TestItem::Make(1);
    auto* file = twk_test::TestItem::Make(2);
    auto* failing = twk_test::TestItem::Make(3);
    auto* foreign = twk_test::TestItem::Make(4);
    libqz::qzValue yes, no, sub, other;
    yes.SetBool(true);
    no.SetBool(false);
    sub.SetWideString(u"f:a/sub");
    other.SetWideString(u"x:elsewhere");
    dir->Answer(u"Private.Browsable", S_OK, yes);
    dir->Answer(u"Private.Address", S_OK, sub);
    file->Answer(u"Private.Browsable", S_OK, no);
    failing->Answer(u"Private.Browsable", E_FAIL);
    foreign->Answer(u"Private.Browsable", S_OK, yes);
    foreign->Answer(u"Private.Address", S_OK, other);
    // Item 1 can be opened, item 2 says no, item 3 fails to answer, and item 4 is browsable but
    // has an address no factory takes. The map owns nothing; the test keeps its references until
    // the end.
    folder->items = {{1, dir}, {2, file}, {3, failing}, {4, foreign}};

    TakeTrace();
    for (uint32_t id : {2u, 3u, 4u, 99u}) {
        SCOPED_TRACE(id);
        // Item 4 shows that the factory is looked up before posting: the call returns false and
        // nothing is pending, unlike SetAddress, which posts an unknown address and has it refused
        // later. Id 99 is not in the folder at all.
        EXPECT_FALSE(Controller().BrowseItem(id));
        EXPECT_TRUE(Controller().GetPendingAddress().empty());
    }
    EXPECT_TRUE(Controller().BrowseItem(1));
    EXPECT_EQ(Controller().GetPendingAddress(), u"f:a/sub");
    folder->items.clear();
    Handle();
    EXPECT_EQ(doc_->GetAddress(), u"f:a/sub");

    // In place: the same folder reloads, no history entry.
    RecFolder* inPlace = factory_->made.back();
    inPlace->browseInPlace = true;
    TakeTrace();
    // No item 7 exists, so the folder's own BrowseInto must be asked before any item is looked up.
    // Its true is enough for a reload.
    EXPECT_TRUE(Controller().BrowseItem(7));
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"703", "close f:a/sub", "704", "701", "window f:a/sub", "702", "enum f:a/sub"}));
    EXPECT_EQ(Controller().GetHistory(), H({u"f:a/sub", u"f:a"}));
    for (auto* item : {dir, file, failing, foreign}) item->Release();
}

TEST_F(ControllerTest, BrowseParentGoesToTheParentAddressOrStaysAtARoot)
{
    Go(u"f:a/b");
    // Set after the folder was opened, so the parent has to be asked for when BrowseParent runs.
    // The folder f:a opened next has an empty parent and counts as a root.
    factory_->made[0]->parent = u"f:a";
    Controller().BrowseParent();
    Handle();
    EXPECT_EQ(doc_->GetAddress(), u"f:a");
    Controller().BrowseParent();  // a root: no parent address
    EXPECT_TRUE(Controller().GetPendingAddress().empty());
}

// ---- the document

TEST_F(ControllerTest, DocumentTakesTheTitleOnlyFromNameInFolder)
{
    auto named = QZ_NEW(RecFolder, trace_, u"f:n");
    named->title = u"ナマエ";
    auto unnamed = QZ_NEW(RecFolder, trace_, u"f:u");
    // SetFolder is called directly, past the controller and its history. The document takes a
    // reference of its own; those from QZ_NEW stay with the test until the end.
    doc_->SetFolder(named);
    EXPECT_EQ(doc_->GetTitle(), u"ナマエ");
    EXPECT_EQ(named->GetWindow(), doc_.get());
    doc_->SetFolder(unnamed);
    // The new folder has no NameInFolder, so the earlier title stays instead of being cleared or
    // replaced by the address.
    EXPECT_EQ(doc_->GetTitle(), u"ナマエ");
    EXPECT_EQ(named->closes.load(), 1);
    EXPECT_EQ(named->GetWindow(), nullptr);
    EXPECT_EQ(doc_->GetFolder().get(), unnamed);
    doc_->SetFolder(nullptr);
    EXPECT_EQ(unnamed->closes.load(), 1);
    named->Release();
    unnamed->Release();
}

TEST_F(ControllerTest, NewDocumentHomeMatrix)
{
    struct Row {
        int flag;  // -1 absent (default true)
        const char16_t* home;
        bool posted;
    };
    for (Row row : {Row{0, u"f:home", false}, Row{1, u"", false}, Row{-1, u"", false}, Row{1, u"f:home", true},
                    Row{-1, u"f:home", true}}) {
        SCOPED_TRACE(row.flag);
        // Properties outlast a row, so the flag is removed first; otherwise a -1 row would see the
        // value of the row before it.
        TwkSys::RemoveProperty(u"twk.home_on_newtab", sys_.Properties());
        if (row.flag >= 0) {
            libqz::qzValue v;
            v.SetInt32(row.flag);
            TwkSys::StoreProperty(u"twk.home_on_newtab", sys_.Properties(), v);
        }
        libqz::qzValue home;
        home.SetWideString(row.home);
        TwkSys::StoreProperty(u"twk.library.home.address", sys_.Properties(), home);
        CTwkDoc doc;
        doc.GetController().CreateMsgWnd(0);
        EXPECT_TRUE(doc.OnNewDocument());
        // The home address is posted only if it is not empty and the flag is not 0; an absent flag
        // counts as set. OnNewDocument returns true in every row, posted or not.
        EXPECT_EQ(doc.GetController().GetPendingAddress(), row.posted ? u"f:home" : u"");
    }
}

TEST_F(ControllerTest, OpenDocumentAcceptsOnlyDirectories)
{
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("twk_doc_" + std::to_string(::getpid()));
    // A colon and a backslash are legal in a POSIX name but special in an address, so this name
    // tests the escaping: "a:b\c" has to appear as "a\:b\\c", and splitting has to give the plain
    // path back.
    const fs::path dir = base / "a:b\\c";
    fs::create_directories(dir);
    std::ofstream(base / "file.txt") << "x";
    fs::create_directory_symlink(dir, base / "link");

    const std::u16string dirText = dir.u16string();
    EXPECT_EQ(CTwkDoc::AddressOfDirectory(dirText), u"fs:" + util::EscapeAddressField(dirText));
    std::u16string scheme, field, rest;
    util::SplitAddress3(CTwkDoc::AddressOfDirectory(dirText), scheme, field, rest);
    EXPECT_EQ(field, dirText);
    EXPECT_NE(CTwkDoc::AddressOfDirectory(dirText).find(u"a\\:b\\\\c"), std::u16string::npos);
    EXPECT_FALSE(CTwkDoc::AddressOfDirectory((base / "link").u16string()).empty());

    CTwkDoc doc;
    doc.GetController().CreateMsgWnd(0);
    // A regular file and a missing path are both turned down at once, with nothing posted. The
    // link to a directory above does get an address.
    for (const fs::path& p : {base / "file.txt", base / "missing"}) {
        EXPECT_FALSE(doc.OnOpenDocument(p.u16string()));
        EXPECT_TRUE(doc.GetController().GetPendingAddress().empty());
    }
    EXPECT_TRUE(doc.OnOpenDocument(dirText));
    EXPECT_EQ(doc.GetController().GetPendingAddress(), CTwkDoc::AddressOfDirectory(dirText));

    // Where a folder kind opens item-id list addresses, that form is used.
    auto* lists = QZ_NEW(ListFactory);
    // The list keeps its own reference, so the test can release its one straight away. From here
    // on the same directory gets the "itemidlist:" form instead of "fs:".
    sys_.folderFactories.Add(lists);
    lists->Release();
    EXPECT_EQ(CTwkDoc::AddressOfDirectory(dirText).rfind(u"itemidlist:", 0), 0u);
    sys_.folderFactories.Term();
    fs::remove_all(base);
}

TEST_F(ControllerTest, DocumentsAreListedInCreationOrder)
{
    auto second = std::make_unique<CTwkDoc>();
    auto third = std::make_unique<CTwkDoc>();
    auto all = CTwkDoc::GetAllDocuments();
    // The fixture's own document is the first of the three. The size is asserted because the
    // indexes below depend on it.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], doc_.get());
    EXPECT_EQ(all[2], third.get());
    // Destroying a document takes it off the list, also from the middle.
    second.reset();
    EXPECT_EQ(CTwkDoc::GetAllDocuments().size(), 2u);
}

}  // namespace
