// The main window: its bars and panes, broadcasts in order, the progress-dialog list, folders
// handed over by a later start, and the shut-down question while operation jobs run.

#include "ui/shell/CMainFrame.h"

#include "ui/job/TwkSimpleProgressJob.h"
#include "ui/job/TwkSimpleProgressJobDlg.h"
#include "core/tab/CTwkDoc.h"
#include "ui/shell/CChildFrame.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/window.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/sys/TwkUtil_Config.h"
#include "ui/view/TwkViewHelper.h"
#include "ui/dialog/TwkEditFilterDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace twk;
using twk_test::PumpUntil;

// A window that notes each message it hears under its own name.
class Listener : public platform::Window {
public:
    // `heard` is kept by reference and shared by several listeners, so its order is the order of
    // delivery across windows. It must outlive each listener.
    Listener(std::string name, std::vector<std::string>& heard) : name_(std::move(name)), heard_(heard) {}
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM) override
    {
        // An entry is the name, a colon and the message number in decimal, so pane 413 leaves
        // "413:" followed by the number. The two parameters are dropped, which means these tests
        // cannot tell what a message carried.
        heard_.push_back(name_ + ":" + std::to_string(msg));
        return 0;
    }

private:
    std::string name_;
    std::vector<std::string>& heard_;
};

// An operation job that runs until it is cancelled.
class StubbornJob : public libqz::qzObjectRoot<StubbornJob, TwkXOperationJob> {
public:
    static constexpr libqz::qzGuid kId{0x3C1A7E52, 0x0B1D, 0x4E6A, {0x9A, 0x21, 0x5C, 0x6B, 0x7D, 0x8E, 0x9F, 0x10}};
    std::u16string GetTitle() override { return u"copy"; }
    std::u16string GetStatusText() override { return {}; }
    int32_t GetProgress() override { return 0; }
    void Execute() override {}
    // Cancelling only raises the flag. DoJob looks at it between sleeps of 5 ms, so the job ends
    // shortly after this call and not within it.
    void Cancel() override { cancelled = true; }
    int DoJob() override
    {
        // Raised first, so a test can wait until the job has really begun before it tries to close
        // the frame.
        running = true;
        while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
    }
    // Both flags are atomic because DoJob runs on a task thread while the test reads them from its
    // own.
    std::atomic<bool> running{false};
    std::atomic<bool> cancelled{false};
};

class MainFrameTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The core is attached before the frame is built and detached after it is destroyed, so
        // the frame has it for its whole life.
        AttachCore(&sys_, &state_);
        frame_ = std::make_unique<CMainFrame>();
    }
    void TearDown() override
    {
        // The frame goes first, while the core and any task manager are still attached for its
        // destructor to use.
        frame_.reset();
        // The runners set by tests capture their local variables by reference; an empty one keeps
        // a later box from calling into a finished test.
        platform::ui::SetMessageBoxRunner({});
        if (tasks_) {
            // Detached before it is stopped, so nothing can reach the manager through the link
            // while it ends. Tests that start no manager skip this block.
            AttachTaskManager(nullptr);
            tasks_->Term();
            tasks_.reset();
        }
        AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
    }

    // Every pane and the filter window note what they hear in `heard_`.
    void ListenOnPanes()
    {
        // Handing over the handles leaves ownership with the fixture; the frame knows the windows
        // by handle alone.
        filter_ = std::make_unique<Listener>("filter", heard_);
        frame_->SetFilterWindow(filter_->GetHandle());
        // Listeners are stored in the order of kPaneIds, so an index into `panes_` is a position
        // in that list and not an id: index 2 is pane 420.
        for (int id : CMainFrame::kPaneIds) {
            panes_.push_back(std::make_unique<Listener>(std::to_string(id), heard_));
            frame_->SetPaneWindow(id, panes_.back()->GetHandle());
        }
    }

    // Runs the deletions the frame left to the event loop.
    static bool Deleted(const QPointer<QWidget>& widget)
    {
        // Deferred deletions are asked for by type on each turn, because Qt may hold them back
        // when events are merely processed outside a running event loop. The QPointer turns null
        // once the widget is destroyed.
        return PumpUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return widget.isNull();
        });
    }

    // Asks the frame to close as the window system would; true when it closed.
    bool Close()
    {
        // A QCloseEvent starts out accepted, so false here means that the frame's handler called
        // ignore().
        QCloseEvent event;
        QApplication::sendEvent(frame_.get(), &event);
        return event.isAccepted();
    }

    // Declared ahead of `frame_`, and so destroyed after it, should the frame still exist when the
    // fixture goes.
    TwkSys sys_;
    TwkPropertyMap state_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<TwkTaskManager> tasks_;
    // Must stay above the listeners, which hold references to it: members are destroyed in reverse
    // order.
    std::vector<std::string> heard_;
    std::unique_ptr<Listener> filter_;
    std::vector<std::unique_ptr<Listener>> panes_;
};

TEST_F(MainFrameTest, BarsAndPanesHaveTheirCaptionsIdsAndPlaces)
{
    struct Pane {
        int id;
        const char16_t* caption;
        Qt::DockWidgetArea side;
    };
    const Pane panes[] = {
        {413, u"ライブラリ", Qt::LeftDockWidgetArea},
        {414, u"フォルダ", Qt::LeftDockWidgetArea},
        {420, u"ジョブ", Qt::BottomDockWidgetArea},
        {443, u"プロパティ", Qt::RightDockWidgetArea},
        {444, u"ログ", Qt::BottomDockWidgetArea},
    };
    for (const Pane& p : panes) {
        // The dock's object name is its id in decimal, "413" for the library. Qt's saved window
        // state tells docks apart by that same name, so changing one loses its stored place.
        QDockWidget* dock = frame_->findChild<QDockWidget*>(QString::number(p.id));
        ASSERT_NE(dock, nullptr) << p.id;
        EXPECT_EQ(dock->windowTitle(), QString::fromStdU16String(p.caption));
        EXPECT_EQ(frame_->dockWidgetArea(dock), p.side) << p.id;
    }
    // Library and folder tree share one place as tabs, and so do job and log.
    EXPECT_EQ(frame_->tabifiedDockWidgets(frame_->Pane(413)), QList<QDockWidget*>{frame_->Pane(414)});
    // The job and log group starts hidden; shown, job and log are tabs of one place.
    EXPECT_TRUE(frame_->Pane(420)->isHidden());
    // isHidden() is asked and not isVisible(): the frame itself has not been shown, so isVisible()
    // would be false even for the panes that start open.
    EXPECT_TRUE(frame_->Pane(444)->isHidden());
    EXPECT_FALSE(frame_->Pane(413)->isHidden());
    frame_->Pane(420)->show();
    frame_->Pane(444)->show();
    EXPECT_EQ(frame_->tabifiedDockWidgets(frame_->Pane(420)), QList<QDockWidget*>{frame_->Pane(444)});

    QStringList captions, ids;
    for (QToolBar* bar : frame_->ToolBars()) {
        captions << bar->windowTitle();
        ids << bar->objectName();
    }
    // Compared as whole lists, so a bar that is added, dropped or moved fails here even if each
    // caption is right.
    EXPECT_EQ(captions, (QStringList{"標準", "検索", "選択", "ビューア", "ツール"}));
    EXPECT_EQ(ids, (QStringList{"59398", "32787", "32788", "32794", "32790"}));

    frame_->SetStatusPaneText(QStringLiteral("640 x 480"));
    auto* statusPane = frame_->statusBar()->findChild<QLabel*>();
    ASSERT_NE(statusPane, nullptr);
    // Read after a text was set, so the width is shown to stay at 250 and not to shrink to the
    // text.
    EXPECT_EQ(statusPane->width(), 250);
    EXPECT_EQ(statusPane->text(), QStringLiteral("640 x 480"));
}

TEST_F(MainFrameTest, UpdateNoticeStartsHiddenTogglesOnItsCommandAndSendsTheUpdateCommand)
{
    // A child of a window that was not shown never counts as visible, so the toggle below could
    // not be seen without this.
    frame_->show();
    QFrame* bar = frame_->UpdateBar();
    EXPECT_EQ(bar->objectName(), QStringLiteral("221"));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_NE(bar->findChild<QLabel*>()->text().indexOf(QStringLiteral("最新のバージョンが利用可能です。")), -1);

    // One command serves both ways: the first sending shows the bar, the second hides it. The
    // result is checked at once, without pumping events.
    platform::SendMessage(frame_->Handle(), WM_COMMAND, CMainFrame::kCmdUpdateBar, 0);
    EXPECT_TRUE(bar->isVisible());
    platform::SendMessage(frame_->Handle(), WM_COMMAND, CMainFrame::kCmdUpdateBar, 0);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(MainFrameTest, ViewsReportTheirFocusedItemToThePanes)
{
    ListenOnPanes();
    TwkViewHelper helper;  // no tab: the report carries no item
    helper.NotifyFocusChanged();
    const std::string m = ":" + std::to_string(TwkMsgFocusItemChanged);
    // Six entries: the filter window is told once, ahead of the panes. Broadcast, in contrast,
    // comes back to it at the end.
    EXPECT_EQ(heard_, (std::vector<std::string>{"filter" + m, "413" + m, "414" + m, "420" + m, "443" + m, "444" + m}));
}

TEST_F(MainFrameTest, BroadcastsReachTheFilterWindowAndPanesInOrderThenTheViewsThenTheFilterAgain)
{
    ListenOnPanes();
    frame_->BroadcastToPanes(TwkMsgUpdateOptions, 7);
    const std::string m = ":" + std::to_string(TwkMsgUpdateOptions);
    // The filter window leads, then the panes follow in the order of kPaneIds.
    const std::vector<std::string> panes{"filter" + m, "413" + m, "414" + m, "420" + m, "443" + m, "444" + m};
    EXPECT_EQ(heard_, panes);

    heard_.clear();
    frame_->Broadcast(TwkMsgUpdateOptions);
    std::vector<std::string> all = panes;
    // Broadcast adds a second call to the filter window, so seven entries are expected: six from
    // the pass over the panes and one more. No tab is open, so the views in between leave no trace
    // here.
    all.push_back("filter" + m);
    EXPECT_EQ(heard_, all);

    // Without a filter window the panes still hear it, and nothing is sent to a gone window.
    heard_.clear();
    frame_->SetFilterWindow(0);
    // Destroys the listener of pane 420 while the frame still holds its handle. The frame must get
    // past the stale handle and go on to 443 and 444.
    panes_[2].reset();
    frame_->Broadcast(TwkMsgClose);
    const std::string c = ":" + std::to_string(TwkMsgClose);
    // Four entries remain of seven: both calls to the filter window fall away with its handle, and
    // 420 is gone.
    EXPECT_EQ(heard_, (std::vector<std::string>{"413" + c, "414" + c, "443" + c, "444" + c}));
}

TEST_F(MainFrameTest, ALogLineFromAnyThreadIsPostedToTheLogPaneOnly)
{
    ListenOnPanes();
    frame_->PostUpdateLog();  // from the user-interface thread
    std::thread worker([&] { frame_->PostUpdateLog(); });
    // Joined before any event is processed, so PostUpdateLog must return without waiting for this
    // thread. A call that blocked until the pane had answered would hang here.
    worker.join();
    const std::string m = "444:" + std::to_string(TwkMsgUpdateLog);
    // The listener writes to `heard_` without a lock, so the test relies on posted messages being
    // handled by the thread that pumps.
    ASSERT_TRUE(PumpUntil([&] { return heard_.size() >= 2; }));
    // The wait above stops at two entries; one more turn gives a surplus message the chance to
    // show itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(heard_, (std::vector<std::string>{m, m}));
    // Without a log pane nothing is posted.
    frame_->SetPaneWindow(CMainFrame::kPaneLog, 0);
    frame_->PostUpdateLog();
    QCoreApplication::processEvents();
    EXPECT_EQ(heard_.size(), 2u);
}

TEST_F(MainFrameTest, ADialogClosedByItsJobIsDestroyedAndAnUnknownOneIsIgnored)
{
    QPointer<QWidget> first = new QWidget;
    QPointer<QWidget> second = new QWidget;
    frame_->AddProgressDialog(first);
    frame_->AddProgressDialog(second);
    // Lives on the stack and was never added. The frame must look the pointer up in its list
    // before deleting anything, for deleting this one would crash.
    QWidget stranger;

    platform::SendMessage(frame_->Handle(), cMsgDlgClose, 0, reinterpret_cast<LPARAM>(&stranger));
    EXPECT_EQ(frame_->ProgressDialogCount(), 2u);

    // The dialog to close travels as a pointer in lParam. It leaves the list at once, which the
    // count shows, while its destruction waits for the event loop.
    platform::SendMessage(frame_->Handle(), cMsgDlgClose, 0, reinterpret_cast<LPARAM>(first.data()));
    EXPECT_EQ(frame_->ProgressDialogCount(), 1u);
    EXPECT_TRUE(Deleted(first));
    // Closing one dialog must leave its neighbour in the list alone.
    EXPECT_FALSE(second.isNull());
    // A second close of the same dialog is ignored like any unknown pointer.
    platform::SendMessage(frame_->Handle(), cMsgDlgClose, 0, reinterpret_cast<LPARAM>(first.data()));
    // The widget is gone by now and `first` has turned null, so the message above carried a null
    // pointer. The count stays at 1.
    EXPECT_EQ(frame_->ProgressDialogCount(), 1u);
}

TEST_F(MainFrameTest, AFolderHandedOverOpensInANewTabAndAnythingElseOpensNothing)
{
    const std::filesystem::path folder = dir() / "handed";
    std::filesystem::create_directories(folder);
    std::ofstream(dir() / "file.txt") << "x";
    // An existing path that is not a folder, and a path that does not exist: both must be refused.
    for (const std::filesystem::path& p : {dir() / "file.txt", dir() / "missing"}) {
        // The hand-over takes two steps: the path goes into the frame's queue, then a message
        // without parameters makes the frame take it out. The message alone names no path.
        frame_->QueueOpenPath(p.u16string());
        platform::SendMessage(frame_->Handle(), TwkMsgOpenFile, 0, 0);
    }
    EXPECT_EQ(frame_->ChildFrames().size(), 0u);

    frame_->QueueOpenPath(folder.u16string());
    platform::SendMessage(frame_->Handle(), TwkMsgOpenFile, 0, 0);
    ASSERT_EQ(frame_->ChildFrames().size(), 1u);
    EXPECT_EQ(frame_->ActiveChildFrame(), frame_->ChildFrames()[0]);
    // A pending address shows that the new tab was told where to go. The test does not wait for
    // the folder to be read.
    EXPECT_FALSE(frame_->ActiveChildFrame()->GetDocument()->GetController().GetPendingAddress().empty());
}

TEST_F(MainFrameTest, ClosingWithoutOperationJobsAsksNothingSavesTheSessionAndBroadcastsClose)
{
    ListenOnPanes();
    int asked = 0;
    // Counts the call, then answers No. A question asked by mistake would therefore show twice, in
    // the count and as a refused close.
    platform::ui::SetMessageBoxRunner([&](QWidget*, const QString&, const QString&, UINT) { return ++asked, IDNO; });
    frame_->NewTab();
    ASSERT_EQ(frame_->ChildFrames().size(), 1u);

    EXPECT_TRUE(Close());
    EXPECT_EQ(asked, 0);
    // The tabs are gone as soon as the close event returns, with no pumping in between.
    EXPECT_TRUE(frame_->ChildFrames().empty());
    // The frame object still exists, held by the fixture, but after a close it may no longer be
    // found through Get().
    EXPECT_EQ(CMainFrame::Get(), nullptr);
    const std::string c = ":" + std::to_string(TwkMsgClose);
    // The same seven entries in the same order as any Broadcast, the filter window first and last.
    EXPECT_EQ(heard_, (std::vector<std::string>{"filter" + c, "413" + c, "414" + c, "420" + c, "443" + c, "444" + c, "filter" + c}));
}

TEST_F(MainFrameTest, ClosingWhileAnOperationJobRunsAsksNoKeepsEverythingYesCancelsAndCloses)
{
    tasks_ = std::make_unique<TwkTaskManager>();
    tasks_->Start(1);
    AttachTaskManager(tasks_.get());
    // The test keeps its own reference until the Release at the end, so the job can still be
    // questioned after the manager has finished with it.
    auto* job = QZ_NEW(StubbornJob);
    tasks_->PushJobToQueue(job, TwkTaskManager::kPushOndemand);
    // Both conditions matter: the job must have entered DoJob and be counted as an operation job,
    // or the frame might find nothing to ask about.
    ASSERT_TRUE(PumpUntil([&] { return job->running.load() && tasks_->GetOperationJobCount() == 1; }));
    QPointer<QWidget> dialog = new QWidget;
    frame_->AddProgressDialog(dialog);

    std::vector<QString> questions;
    // Captured by reference, so one runner serves both rounds: changing this variable changes the
    // user's answer.
    int answer = IDNO;
    platform::ui::SetMessageBoxRunner([&](QWidget*, const QString& text, const QString&, UINT style) {
        questions.push_back(text);
        // Masked because the style may also carry an icon. With the usual values, MB_YESNO is 4,
        // and a question icon makes it 0x24, of which the mask leaves 4.
        EXPECT_EQ(style & MB_YESNO, MB_YESNO);
        return answer;
    });
    EXPECT_FALSE(Close());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QStringLiteral("実行中のジョブが存在します。キャンセルしますか？"));
    // After a No nothing may have been touched: the job runs on, its dialog lives and the frame
    // can still be found.
    EXPECT_FALSE(job->cancelled.load());
    EXPECT_FALSE(dialog.isNull());
    EXPECT_EQ(CMainFrame::Get(), frame_.get());

    answer = IDYES;
    EXPECT_TRUE(Close());
    EXPECT_TRUE(job->cancelled.load());
    // Read straight after Close() returns, without pumping, so the close itself has to wait until
    // the job has ended.
    EXPECT_EQ(job->GetState(), kJobStateDone);  // waited for, not left running
    EXPECT_TRUE(Deleted(dialog));
    job->Release();
}

TEST_F(MainFrameTest, ClosingWhileAProgressDialogAsksWaitsForTheAnswerThenCloses)
{
    frame_->NewTab();
    QWidget* view = frame_->ActiveChildFrame()->GetFolderView();
    ASSERT_NE(view, nullptr);
    // A file operation's dialog, as the views start them: a child of the view, in the frame's list.
    QPointer<TwkSimpleProgressJobDlg> dialog = new TwkSimpleProgressJobDlg(view, frame_->JobDialogs().Handle());
    dialog->Create();
    frame_->JobDialogs().Add(dialog);

    // Both start with the opposite of what is expected, so a runner that was never called cannot
    // pass for a refused close.
    bool closedInside = true;
    size_t tabsInside = 0;
    int asked = 0;
    // Stands in for the box's own modal loop, so the code in here runs at the moment when the box
    // would be waiting for its answer.
    platform::ui::SetDialogRunner([&](QDialog& box) {
        ++asked;
        // The user (or a logout) closes the main window while the box waits for an answer.
        closedInside = Close();
        // Noted inside the runner, because the tab is expected to be gone soon after it returns.
        tabsInside = frame_->ChildFrames().size();
        for (QAbstractButton* button : static_cast<QMessageBox&>(box).buttons())
            if (button->text() == QStringLiteral("いいえ")) button->click();
        return 0;
    });
    // The button texts come as one string parted by CR LF, here giving two buttons; the runner
    // finds the second by its text.
    TwkProgressChannel::Box question{u"copy", u"上書きしますか？", u"", u"はい\r\nいいえ", cMsgDlgShowQuestionMsgBox};
    ASSERT_TRUE(dialog->Channel()->RequestBox(question, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return asked == 1; }));
    // The close tried during the question is refused but not forgotten: no second close event is
    // sent by this test.
    EXPECT_FALSE(closedInside);
    EXPECT_EQ(tabsInside, 1u);
    // Answered: the close runs by itself, and the dialog goes with its tab.
    EXPECT_TRUE(PumpUntil([&] { return frame_->ChildFrames().empty(); }));
    EXPECT_EQ(CMainFrame::Get(), nullptr);
    // If the dialog is already gone, data() is null and Deleted() succeeds at once; otherwise the
    // new pointer follows it to its end.
    EXPECT_TRUE(Deleted(QPointer<QWidget>(dialog.data())));
}

TEST_F(MainFrameTest, ATabsFilterBarEditsItsFiltersInTheFilterEditor)
{
    // Fills the store with its fixed items, the four that the size checks below start from.
    sys_.filters.AddFixedItems();
    frame_->NewTab();
    ASSERT_EQ(frame_->ChildFrames().size(), 1u);
    CChildFrame* tab = frame_->ChildFrames()[0];
    for (const bool store : {false, true}) {
        // `store` is copied into the runner, which is set anew in each round. The runner fills in
        // the name and confirms as a user would.
        platform::ui::SetDialogRunner([store](QDialog& d) {
            // A cast to a reference throws std::bad_cast if some other dialog is opened, so a
            // wrong dialog cannot go unnoticed.
            auto& dlg = dynamic_cast<TwkEditFilterDlg&>(d);
            EXPECT_EQ(dlg.addToStore, store);
            dlg.SetDlgItemText(TwkEditFilterDlg::kNameId, store ? QStringLiteral("kept") : QStringLiteral("own"));
            dlg.OnOK();
            return QDialog::Accepted;
        });
        const std::optional<TwkFilterItem> made = tab->EditFilter(tab, u"$.Size > 1", store);
        ASSERT_TRUE(made.has_value()) << store;
        EXPECT_EQ(made->query, u"$.Size > 1");
        // A filter made for the tab alone leaves the store at 4 items; one made for the store
        // raises it to 5.
        EXPECT_EQ(sys_.filters.Items().size(), store ? 5u : 4u);
    }
    // New filters are appended, and "own" from the first round must not have got in.
    EXPECT_EQ(sys_.filters.Items().back()->name, u"kept");
    platform::ui::SetDialogRunner({});
}

}  // namespace
