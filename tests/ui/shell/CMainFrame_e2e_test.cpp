// The main window end to end on real folders: the file-system folder kind, the task manager, the
// details view and the tabs, under the offscreen platform. The open tabs come back at the next start.

#include "real_tab_core.h"
#include "ui/shell/CMainFrame.h"

#include "info/provider/TwkInfoProviders.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "core/tab/CTwkDoc.h"
#include "ui/shell/CChildFrame.h"
#include "ui/shell/TwkCommandBars.h"
#include "platform/process/command_line.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/window.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkThemeServer.h"
#include "ui/base/TwkMenuBuilder.h"
#include "ui/base/TwkUtil_OpenAddress.h"
#include "ui/controls/TwkIconButton.h"
#include "ui/controls/TwkColorButton.h"
#include "ui/dialog/TwkManageThemeDlg.h"
#include "ui/view/TwkViewAddressBar.h"
#include "core/items/TwkXItem.h"
#include "ui/view/TwkViewServer.h"
#include "folder/fs/TwkFsFolder.h"
#include "ui/job/TwkFileOperationJob.h"
#include "ui/job/TwkFileOperationLaunch.h"
#include "ui/job/TwkSimpleProgressJobDlg.h"
#include "platform/fs/copy_move.h"
#include "platform/process/quit_signals.h"
#include "platform/ui/ui_seam.h"
#include "core/tasks/TwkTaskManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace twk;
using twk_test::PumpUntil;

// Fixture that owns the one main window under test. Each test works on two folders in the test
// directory, "first" with 30 files and "second" with one, and brings the window up with Start. A
// test can run Close, reset frame_ and Start again to play a program restart, since the folders
// and the base fixture's core stay in place between the two windows.
class MainFrameEndToEnd : public twk_test::RealTabCoreTest {
protected:
    void SetUp() override
    {
        RealTabCoreTest::SetUp();
        for (const char* name : {"first", "second"}) fs::create_directory(dir() / name);
        // File i holds its own number as text, so file4.txt contains "4". The cut-and-paste test
        // reads that back to know that the data moved along with the name.
        for (int i = 0; i < 30; ++i) std::ofstream(dir() / "first" / ("file" + std::to_string(i) + ".txt")) << i;
        std::ofstream(dir() / "second" / "only.txt") << "x";
    }
    void TearDown() override
    {
        // The window goes before the base fixture takes down the core it runs on. Left to the
        // destructor, frame_ would outlive the base's TearDown.
        frame_.reset();
        RealTabCoreTest::TearDown();
    }

    // With the default info this is a plain start, which reopens the saved tabs. A second call
    // needs frame_.reset() first: the assignment builds the new window before it destroys the old
    // one, so both would exist at once. A failed assertion in here leaves only Start, not the
    // calling test.
    void Start(const platform::process::CommandLineInfo& info = {})
    {
        frame_ = std::make_unique<CMainFrame>();
        frame_->resize(1000, 700);
        ASSERT_TRUE(frame_->ProcessShellCommand(info));
        frame_->show();
    }
    // sendEvent delivers at once, so the event already carries the window's decision when it is
    // read: true if it agreed to close, false if it refused. The object stays with frame_ either
    // way.
    bool Close()
    {
        QCloseEvent event;
        QApplication::sendEvent(frame_.get(), &event);
        return event.isAccepted();
    }

    // Waits for exactly this many rows while the event loop runs, because a folder is listed in
    // the background of the tab. It returns false after 60 seconds, so callers have to check the
    // result before they touch a row.
    bool WaitForRows(CChildFrame* frame, size_t rows)
    {
        return PumpUntil([&] { return Rows(frame) == rows; }, std::chrono::seconds(60));
    }

    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(MainFrameEndToEnd, AFolderOnTheCommandLineShowsItsFilesInATab)
{
    platform::process::CommandLineInfo info;
    info.shellCommand = platform::process::CommandLineInfo::ShellCommand::kFileOpen;
    info.fileName = (dir() / "first").u16string();
    Start(info);
    // The folder named on the command line takes the place of the usual first tab; no home tab
    // stands beside it.
    ASSERT_EQ(frame_->ChildFrames().size(), 1u);
    CChildFrame* tab = frame_->ActiveChildFrame();
    ASSERT_TRUE(WaitForRows(tab, 30)) << Rows(tab);
    EXPECT_TRUE(PumpUntil([&] { return frame_->TabContainer()->tabText(0) == QStringLiteral("first"); }));

    // What the user sees: the list is painted with more than one colour.
    const QImage shot = frame_->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Compares the middle of the window with a point 2 pixels in from the lower left corner, for a
    // 1000 by 700 image (500, 350) with (2, 698). A window painted in one flat colour would fail
    // here.
    EXPECT_NE(shot.pixel(shot.width() / 2, shot.height() / 2), shot.pixel(2, shot.height() - 2));
}

TEST_F(MainFrameEndToEnd, AThemeChangedInTheThemeManagerRepaintsTheRunningViews)
{
    sys_.themes = std::make_unique<TwkThemeServer>(sys_.Folders());
    // An entry that sorts after the one the dialog will add. It is stored first and must end up
    // second, which is what makes the order check further down mean something.
    sys_.themes->SetEntry({u"zeta", 0, 0, 0, TwkThemeEntry::Replace});
    platform::process::CommandLineInfo info;
    info.shellCommand = platform::process::CommandLineInfo::ShellCommand::kFileOpen;
    info.fileName = (dir() / "second").u16string();
    Start(info);
    CChildFrame* tab = frame_->ActiveChildFrame();
    ASSERT_TRUE(WaitForRows(tab, 1));
    auto* view = dynamic_cast<QAbstractScrollArea*>(tab->GetFolderView());
    ASSERT_NE(view, nullptr);
    // Reads the colour 4 pixels in from the lower right corner of the viewport, the part of a
    // scroll area where the content is painted. The folder has a single file, so that corner lies
    // clear of the row's text.
    const auto background = [&] {
        const QImage shot = view->viewport()->grab().toImage();
        return QColor(shot.pixel(shot.width() - 4, shot.height() - 4));
    };
    const QColor green(10, 200, 30);
    // The view must not be green already, or the wait at the end would succeed without any
    // repaint.
    ASSERT_NE(background(), green);

    // The user gives the details view's window a green background; the frame announces the OK.
    platform::ui::SetDialogRunner([](QDialog& d) {
        // Stands in for the user while the dialog would be open. Name and colour are filled in
        // before OnNewOrUpdate, which takes them into the entry list, and OnOK then hands the list
        // to the store. The cast to a reference throws if any other dialog turns up.
        auto& dlg = dynamic_cast<TwkManageThemeDlg&>(d);
        dlg.SetDlgItemText(TwkManageThemeDlg::kNameId, QStringLiteral("window.view.detail"));
        dlg.BackButton()->SetColor(util::MakeColor(10, 200, 30));
        dlg.OnNewOrUpdate();
        dlg.OnOK();
        return QDialog::Accepted;
    });
    ASSERT_EQ(RunManageThemeDlg(frame_.get()), IDOK);
    platform::ui::SetDialogRunner({});
    // The store is sorted by name whatever order the dialog appended in.
    std::vector<TwkThemeEntry> entries;
    sys_.themes->CopyTo(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, u"window.view.detail");
    // The dialog was run directly here, so the test sends the announcement itself. The new colour
    // is polled for because painting happens in the event loop.
    frame_->Broadcast(TwkMsgUpdateTheme);
    EXPECT_TRUE(PumpUntil([&] { return background() == green; }));
}

TEST_F(MainFrameEndToEnd, TheQuickSearchAndTheSelectionMaskOfATabRunThroughTheMainWindowsBars)
{
    // The names come through the program's column provider and query road, as at run time.
    twk::TwkStandardColumnProvider* provider = twk::TwkStandardColumnProvider::Make();
    sys_.columnProviders.AddProvider(provider);
    // Gives back the reference that Make returned, once the provider is registered. The provider
    // must not be used through this pointer afterwards.
    provider->Release();
    UseQueryRoadAndNameColumn();
    // The 31st file and the only one ending in .md, so the mask below has exactly one match. It is
    // written before Start so that the first listing already counts it.
    std::ofstream(dir() / "first" / "readme.md") << "x";
    platform::process::CommandLineInfo info;
    info.shellCommand = platform::process::CommandLineInfo::ShellCommand::kFileOpen;
    info.fileName = (dir() / "first").u16string();
    Start(info);
    CChildFrame* tab = frame_->ActiveChildFrame();
    ASSERT_TRUE(WaitForRows(tab, 31));
    TwkDetailView* view = DetailView(tab);
    ASSERT_NE(view, nullptr);
    // Uses the view's row number directly as the item's index in the view server. A row without an
    // item, or an item without a text name, gives an empty string. The text is copied out before
    // the item's reference is released.
    auto nameAt = [&](int row) {
        std::u16string name;
        if (twk::TwkXItem* item = tab->GetViewServer()->GetItem(static_cast<uint32_t>(row))) {
            libqz::qzValue value;
            if (item->GetInfo(u"File.Name", value) && value.GetKind() == libqz::qzValue::kWideString)
                name.assign(value.WideStringView());
            item->Release();
        }
        return name;
    };

    // The command makes the main window show its bar, so the bar is checked only after this. It is
    // asked for anew at every step instead of being kept, since each command may bring up another
    // one.
    tab->GetViewServer()->commandMap.Invoke(u"qsearch");
    ASSERT_NE(frame_->CommandBar(), nullptr);
    // The whole "file17" is needed to single out one file: after "file1" the names file1.txt and
    // file10.txt to file19.txt all still fit.
    QTest::keyClicks(frame_->CommandBar()->Edit(), QStringLiteral("file17"));
    QTest::keyClick(frame_->CommandBar()->Edit(), Qt::Key_Return);
    ASSERT_TRUE(view->currentIndex().isValid());
    EXPECT_EQ(nameAt(view->currentIndex().row()), u"file17.txt");

    tab->GetViewServer()->commandMap.Invoke(u"selection-mask");
    QTest::keyClicks(frame_->CommandBar()->Edit(), QStringLiteral("*.md"));
    QTest::keyClick(frame_->CommandBar()->Edit(), Qt::Key_Return);
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    // One selected row also shows that file17.txt, the current row since the quick search, did not
    // stay in the selection.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(nameAt(selected[0].row()), u"readme.md");

    // A tab that goes while its view's bar is shown: the bar's events reach no view any more.
    tab->GetViewServer()->commandMap.Invoke(u"isearch");
    // From here on tab and view must not be used. The bar belongs to the main window and is still
    // there, which the next check confirms; typing, F3 and Escape then each have to cope with the
    // view being gone.
    frame_->CloseTab(tab);
    ASSERT_NE(frame_->CommandBar(), nullptr);
    QTest::keyClicks(frame_->CommandBar()->Edit(), QStringLiteral("file"));
    QTest::keyClick(frame_->CommandBar()->Edit(), Qt::Key_F3);
    QTest::keyClick(frame_->CommandBar()->Edit(), Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&] { return frame_->CommandBar() == nullptr; }));
}

TEST_F(MainFrameEndToEnd, TheOpenTabsComeBackAtTheNextStart)
{
    Start();
    ASSERT_EQ(frame_->ChildFrames().size(), 1u);  // the first start: one tab at the home folder
    // Without this the home tab would be saved as well and the session would hold three addresses.
    // The window stays open with no tab at all.
    frame_->CloseTab(frame_->ActiveChildFrame());
    frame_->OpenAddressesInTabs({Address(dir() / "first"), Address(dir() / "second")});
    ASSERT_EQ(frame_->ChildFrames().size(), 2u);
    ASSERT_TRUE(WaitForRows(frame_->ChildFrames()[0], 30));
    ASSERT_TRUE(WaitForRows(frame_->ChildFrames()[1], 1));
    ASSERT_TRUE(Close());
    // The comparison is of whole vectors, so the order of the tabs counts as well as their
    // addresses.
    EXPECT_EQ(util::LoadLastSession(), (std::vector<std::u16string>{Address(dir() / "first"), Address(dir() / "second")}));
    frame_.reset();

    Start();
    ASSERT_EQ(frame_->ChildFrames().size(), 2u);
    EXPECT_TRUE(WaitForRows(frame_->ChildFrames()[0], 30));
    EXPECT_TRUE(WaitForRows(frame_->ChildFrames()[1], 1));
    EXPECT_EQ(frame_->ChildFrames()[1]->GetDocument()->GetAddress(), Address(dir() / "second"));
}

// SIGTERM (a logout, a service stop) while a copy runs: nobody is asked, the copy is cancelled
// within its file and leaves nothing of it, the session is saved and the window closes at once.
TEST_F(MainFrameEndToEnd, AQuitSignalDuringACopyCancelsItLeavesNoPartialFileAndCloses)
{
    // Has to come before the raise below: by default SIGTERM ends the whole process, the test run
    // included.
    ASSERT_TRUE(platform::process::InstallQuitSignals());
    // Paired with the Term at the end of the test.
    sys_.itemFactories.Init();
    std::ofstream(dir() / "big.bin") << std::string(8u << 20, 'b');
    fs::create_directory(dir() / "target");
    int asked = 0;
    // Counts each question and answers no, so a close that did ask would show up in the counter
    // checked below.
    platform::ui::SetMessageBoxRunner([&](QWidget*, const QString&, const QString&, UINT) { return ++asked, IDNO; });
    Start();
    frame_->WatchQuitSignals();
    // The copy, as the views start it: its dialog in the frame's list, pushed on demand.
    TwkFsFolder* target = TwkFsFolder::Make(Address(dir() / "target"));
    ASSERT_NE(target, nullptr);
    TwkFileOperationRequest request;
    request.kind = TwkFileOperationKind::Copy;
    request.sources = {Address(dir() / "big.bin")};
    request.target = target;
    TwkFileOperationJob* job = NewFileOperationJob(request);
    // The request carries a plain pointer to the target folder, so the test's reference is kept
    // until the job has been made from it.
    target->Release();
    ASSERT_NE(job, nullptr);
    // The copy is held after its first block of data until it is cancelled.
    std::atomic<bool> inFile{false};
    // Runs on the thread that copies, hence the atomic flag. The loop ends as soon as the job is
    // cancelled, and after 6000 times 10 ms, one minute, in any case, so a lost cancel fails the
    // test instead of hanging it. The hook refers to locals of this test and is therefore taken
    // out again before the test ends.
    platform::SetCopyMoveHooks({.block = [&](const std::string&) {
        inFile = true;
        for (int i = 0; i < 6000 && !job->IsCancelled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }});
    auto* dialog = new TwkSimpleProgressJobDlg(frame_.get(), frame_->JobDialogs().Handle());
    // Keeps the job readable after the window and its dialog are gone; the results below are asked
    // of it. The matching Release comes after the last of those checks.
    job->AddRef();
    dialog->SetJob(job);
    dialog->Create();
    frame_->JobDialogs().Add(dialog);
    // The job is queued last, when its dialog has been given the job, created and put in the
    // frame's list.
    CoreTaskManager()->PushJobToQueue(job, TwkTaskManager::kPushOndemand);
    // The signal may be raised only once the copy is inside the file, otherwise the test would
    // cancel a job that has not begun to write.
    ASSERT_TRUE(PumpUntil([&] { return inFile.load(); }, std::chrono::seconds(60)));

    const auto signalled = std::chrono::steady_clock::now();
    ::raise(SIGTERM);
    EXPECT_TRUE(PumpUntil([&] { return CMainFrame::Get() == nullptr; }, std::chrono::seconds(30)));
    // The wait above allows 30 seconds, but closing must take less than 5. That is far below the
    // hook's one minute, so the copy was released by the cancel and not by the loop running out.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    platform::SetCopyMoveHooks({});
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(job->IsCancelled());
    // A cancelled job ends in the done state too; only IsCancelled tells it from one that ran
    // through.
    EXPECT_EQ(job->GetState(), kJobStateDone);
    EXPECT_TRUE(fs::is_empty(dir() / "target"));  // neither the file nor a temporary of it
    EXPECT_EQ(twk_test::ReadFile(dir() / "big.bin").size(), 8u << 20);
    EXPECT_FALSE(util::LoadLastSession().empty());  // saved as on close
    job->Release();
    platform::ui::SetMessageBoxRunner({});
    sys_.itemFactories.Term();
}

// ---- Paste inside the program, typed paths and tabs of folders that are gone

// What the user meets through the main window with the program's own roads: the item information
// and column providers, the clipboard, the progress dialogs (their boxes answered through the dialog
// seam), the text questions and message boxes (answered through their seams) and the log.
class MainFrameUserRoads : public MainFrameEndToEnd {
protected:
    void SetUp() override
    {
        MainFrameEndToEnd::SetUp();
        RegisterInfoProviders();
        ASSERT_TRUE(sys_.InitItemInfoProviders());
        ASSERT_TRUE(sys_.columnProviders.Init());
        UseQueryRoadAndNameColumn();
        // The sink holds its own share of the log, not a pointer to the fixture. Lines may come
        // from job threads, so both writing and counting take the lock.
        auto log = log_;
        twk::SetLogSink([log](const std::u16string& text) {
            std::lock_guard guard(log->lock);
            log->lines.push_back(text);
        });
        // Message boxes are recorded and answered by clicking the button whose text equals
        // boxAnswer_. Accepted is returned even if no button matched, so the click is what carries
        // the choice. Any other dialog is turned down.
        platform::ui::SetDialogRunner([this](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (!box) return static_cast<int>(QDialog::Rejected);
            boxes_.push_back(box->text());
            for (QAbstractButton* button : box->buttons())
                if (button->text() == boxAnswer_) button->click();
            return static_cast<int>(QDialog::Accepted);
        });
        platform::ui::SetMessageBoxRunner([this](QWidget*, const QString& text, const QString&, UINT) {
            messages_.push_back(text);
            return IDOK;
        });
        // Each question takes the next text from typed_. With none left it answers nullopt, as a
        // user who cancels.
        platform::ui::SetTextAsker([this](QWidget*, const QString&, const QString&, const QString&) -> std::optional<QString> {
            if (typed_.empty()) return std::nullopt;
            QString text = typed_.front();
            typed_.pop_front();
            return text;
        });
    }
    void TearDown() override
    {
        // The window goes first, while the seams still answer whatever it asks on its way out.
        // They are cleared afterwards because they are global and capture this fixture.
        MainFrameEndToEnd::TearDown();
        platform::ui::SetTextAsker({});
        platform::ui::SetMessageBoxRunner({});
        platform::ui::SetDialogRunner({});
        twk::SetLogSink({});
    }

    // Log lines that hold every one of the parts.
    size_t LogLinesWith(std::initializer_list<std::u16string_view> parts) const
    {
        // A line counts once, and only if it holds all the parts. The tests compare with an exact
        // number, so an action logged twice fails as well as one not logged.
        std::lock_guard guard(log_->lock);
        size_t count = 0;
        for (const std::u16string& line : log_->lines) {
            bool all = true;
            for (std::u16string_view part : parts) all = all && line.find(part) != std::u16string::npos;
            count += all ? 1 : 0;
        }
        return count;
    }
    static std::u16string NameAt(CChildFrame* tab, int row)
    {
        std::u16string name;
        if (twk::TwkXItem* item = tab->GetViewServer()->GetItem(static_cast<uint32_t>(row))) {
            libqz::qzValue value;
            if (item->GetInfo(u"File.Name", value) && value.GetKind() == libqz::qzValue::kWideString)
                name.assign(value.WideStringView());
            item->Release();
        }
        return name;
    }
    // Selects the one row of that name, as a click does.
    static bool Select(CChildFrame* tab, const std::u16string& name)
    {
        TwkDetailView* view = DetailView(tab);
        if (!view) return false;
        // Walks the rows in the view's order and takes the first match. False means that no row
        // has this name, for instance because the list has not caught up yet.
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            if (NameAt(tab, row) != name) continue;
            const QModelIndex index = view->model()->index(row, 0);
            // ClearAndSelect with Rows replaces the old selection by the whole row. After
            // file3.txt has been copied, selecting file4.txt leaves only that one for the cut.
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return true;
        }
        return false;
    }
    // Works on the tab it is given, whether or not that is the active one, so a test can copy in
    // one tab and paste in another without switching.
    static void Command(CChildFrame* tab, const char16_t* name) { tab->GetViewServer()->commandMap.Invoke(name); }
    std::u16string Shown(CChildFrame* tab) { return tab->GetDocument()->GetAddress(); }
    static std::u16string Path(const fs::path& p) { return p.u16string(); }
    // Types a text into one of the address bar's questions: the open-address button, the folder
    // kind of the command in its menu, then the text.
    void TypeAddress(CChildFrame* tab, int command, const fs::path& text)
    {
        // The text is queued before the click, because the menu and the question both run inside
        // it. If the menu lacks the command, the runner returns null as for a dismissed menu and
        // the text stays in the queue.
        typed_.push_back(QString::fromStdU16String(text.u16string()));
        platform::ui::SetMenuRunner([command](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* action : menu.actions())
                if (twk::MenuCommandId(action) == command) return action;
            return nullptr;
        });
        QTest::mouseClick(tab->GetAddressBar()->ToolButton(TwkViewAddressBar::kCmdOpenAddress), Qt::LeftButton);
        platform::ui::SetMenuRunner({});
    }

    struct Log {
        mutable std::mutex lock;
        std::vector<std::u16string> lines;
    };
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
    // Label of the button that renames. The paste into the item's own folder depends on this
    // answer.
    QString boxAnswer_ = QStringLiteral("リネーム");
    std::vector<QString> boxes_;
    std::vector<QString> messages_;
    std::deque<QString> typed_;
};

TEST_F(MainFrameUserRoads, CopyAndCutThenPasteMoveTheDataBetweenTabsIntoTheSameFolderAndAfterARestart)
{
    Start();
    frame_->CloseTab(frame_->ActiveChildFrame());
    frame_->OpenAddressesInTabs({Address(dir() / "first"), Address(dir() / "second")});
    ASSERT_EQ(frame_->ChildFrames().size(), 2u);
    CChildFrame* first = frame_->ChildFrames()[0];
    CChildFrame* second = frame_->ChildFrames()[1];
    ASSERT_TRUE(WaitForRows(first, 30));
    ASSERT_TRUE(WaitForRows(second, 1));

    // Copy from one tab, paste into the other.
    ASSERT_TRUE(Select(first, u"file3.txt"));
    Command(first, u"copy");
    Command(second, u"paste");
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(dir() / "second" / "file3.txt"); }, std::chrono::seconds(20)));
    EXPECT_TRUE(fs::exists(dir() / "first" / "file3.txt"));
    // Waited for separately, since the file's name can appear in the folder before the job has
    // written its line.
    EXPECT_TRUE(PumpUntil([&] { return LogLinesWith({u"ファイルのコピー", Path(dir() / "first" / "file3.txt"), u"copied."}) == 1; }));

    // Cut and paste: the file moves.
    ASSERT_TRUE(Select(first, u"file4.txt"));
    Command(first, u"cut");
    Command(second, u"paste");
    // Both halves are needed: a plain copy would satisfy the first one alone.
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(dir() / "second" / "file4.txt") && !fs::exists(dir() / "first" / "file4.txt"); },
                          std::chrono::seconds(20)));
    std::ifstream moved(dir() / "second" / "file4.txt");
    std::string content;
    moved >> content;
    EXPECT_EQ(content, "4");
    EXPECT_TRUE(PumpUntil([&] { return LogLinesWith({u"ファイルの移動", Path(dir() / "first" / "file4.txt"), u"moved."}) == 1; }));

    // Into the folder it came from: the user chooses a new name, the copy gets the duplicate's name.
    ASSERT_TRUE(Select(second, u"only.txt"));
    Command(second, u"copy");
    Command(second, u"paste");
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(dir() / "second" / "only - コピー.txt"); }, std::chrono::seconds(20)));
    // The list has been filling since the test began, so one entry also shows that the two earlier
    // pastes asked nothing.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("同名のファイルが存在します。")));

    // The clipboard outlives the program: after a restart the paste still works.
    ASSERT_TRUE(Select(first, u"file5.txt"));
    Command(first, u"copy");
    // The last paste's job leaves the task list a moment after its dialog: a close before that asks.
    ASSERT_TRUE(PumpUntil([&] {
        return frame_->ProgressDialogCount() == 0 && twk::CoreTaskManager()->GetOperationJobCount() == 0;
    }));
    ASSERT_TRUE(Close());
    frame_.reset();
    Start();
    ASSERT_EQ(frame_->ChildFrames().size(), 2u);
    second = frame_->ChildFrames()[1];
    // The four rows are only.txt, file3.txt, file4.txt and the renamed copy of only.txt.
    ASSERT_TRUE(WaitForRows(second, 4));
    Command(second, u"paste");
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(dir() / "second" / "file5.txt"); }, std::chrono::seconds(20)));

    // A pasted item that is gone since: the failed step is in the log.
    fs::remove(dir() / "first" / "file5.txt");
    // The pasted copy is removed too, or the last check could not tell a failed paste from the
    // earlier successful one. The clipboard still names the source.
    fs::remove(dir() / "second" / "file5.txt");
    boxes_.clear();
    Command(second, u"paste");
    EXPECT_TRUE(PumpUntil([&] { return LogLinesWith({u"error:", u"ファイルのコピー", u"失敗"}) == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(PumpUntil([&] { return boxes_.size() == 1; }));
    EXPECT_FALSE(fs::exists(dir() / "second" / "file5.txt"));
}

TEST_F(MainFrameUserRoads, PathsTypedIntoTheAddressInputOpenAndAMissingOneIsRefusedWithTheListKept)
{
    // These folders fix the row counts in the table below: Documents holds two files, the home
    // folder only Documents, and "first" its 30 files plus "sub", 31.
    fs::create_directories(dir() / "home" / "Documents");
    for (const char* name : {"a", "b"}) std::ofstream(dir() / "home" / "Documents" / name) << name;
    fs::create_directory(dir() / "first" / "sub");
    twk_test::ScopedEnv env;
    // Set before Start, so that both the first tab and a typed "~" lead to the test's own home
    // folder.
    env.Set("HOME", (dir() / "home").string());

    Start();
    CChildFrame* tab = frame_->ActiveChildFrame();
    struct Case {
        int command;
        fs::path typed;
        fs::path opens;  // empty: refused
        size_t rows;
    };
    // The cases run in this order in one tab, and relative paths start at the folder the previous
    // case left. "sub" is typed in "first" and opens first/sub; from there "../../second" climbs
    // two levels and opens "second". All refused cases then happen in "second", hence their one
    // row. Moving a case changes what the later ones mean.
    const Case cases[] = {
        {util::cCmdOpenDirect, dir() / "second", dir() / "second", 1},
        {util::cCmdOpenFolder, "~/Documents", dir() / "home" / "Documents", 2},
        {util::cCmdOpenDirect, "~", dir() / "home", 1},
        {util::cCmdOpenFolder, dir() / "first", dir() / "first", 31},
        {util::cCmdOpenDirect, "sub", dir() / "first" / "sub", 0},
        {util::cCmdOpenDirect, "../../second", dir() / "second", 1},
        {util::cCmdOpenDirect, dir() / "nonexistent", {}, 1},
        {util::cCmdOpenFolder, dir() / "nonexistent", {}, 1},
        {util::cCmdOpenDirect, "fs:" + (dir() / "nonexistent").string(), {}, 1},
        {util::cCmdOpenDirect, "nonexistent", {}, 1},
        {util::cCmdOpenDirect, dir() / "second" / "only.txt", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.string());
        const std::u16string before = Shown(tab);
        const QString label = frame_->TabContainer()->tabText(0);
        // The log grows over all cases, so a refusal is measured as one line more than before it.
        const size_t logged = LogLinesWith({u"error:log:", u"TwkController"});
        messages_.clear();
        TypeAddress(tab, c.command, c.typed);
        if (!c.opens.empty()) {
            // A folder opened by its path is named by its item-id list.
            const std::u16string opened = CTwkDoc::AddressOfDirectory(c.opens.u16string());
            ASSERT_TRUE(PumpUntil([&] { return Shown(tab) == opened; })) << QString::fromStdU16String(Shown(tab)).toStdString();
            EXPECT_TRUE(WaitForRows(tab, c.rows));
            EXPECT_TRUE(messages_.empty());
            const TwkAddressParts& parts = tab->GetAddressBar()->Parts();
            ASSERT_FALSE(parts.empty());
            EXPECT_EQ(parts.back().second, opened);
            continue;
        }
        ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
        EXPECT_EQ(messages_.size(), 1u);
        // The wording is checked for plain absolute paths only. With "fs:" in front the text does
        // not count as absolute, and the bare name is relative.
        if (c.typed.filename() == "nonexistent" && c.typed.is_absolute())
            EXPECT_TRUE(messages_[0].contains(QStringLiteral("見つかりません"))) << messages_[0].toStdString();
        // The tab, its list and its address bar stay where they were.
        QCoreApplication::processEvents();
        // Events have been handled once more after the message, so a navigation that was still
        // pending would show in these checks.
        EXPECT_EQ(Shown(tab), before);
        EXPECT_EQ(Rows(tab), c.rows);
        EXPECT_EQ(frame_->TabContainer()->tabText(0), label);
        EXPECT_EQ(tab->GetAddressBar()->Parts().back().second, before);
        EXPECT_EQ(LogLinesWith({u"error:log:", u"TwkController"}), logged + 1);
    }
}

TEST_F(MainFrameUserRoads, ATabWhoseFolderIsGoneComesBackWithoutABlankLabel)
{
    fs::create_directory(dir() / "third");
    Start();
    frame_->CloseTab(frame_->ActiveChildFrame());
    frame_->OpenAddressesInTabs({Address(dir() / "first"), Address(dir() / "third")});
    ASSERT_TRUE(WaitForRows(frame_->ChildFrames()[0], 30));
    ASSERT_TRUE(Close());
    frame_.reset();
    // Removed between the two runs, so the saved session still names the folder when the second
    // window starts.
    fs::remove(dir() / "third");

    Start();
    ASSERT_EQ(frame_->ChildFrames().size(), 1u);
    EXPECT_TRUE(WaitForRows(frame_->ChildFrames()[0], 30));
    EXPECT_EQ(frame_->TabContainer()->tabText(0), QStringLiteral("first"));
    // The dropped tab leaves exactly one line in the log, which is the only place the user can
    // learn of it.
    EXPECT_EQ(LogLinesWith({u"error:log:", Path(dir() / "third")}), 1u);
    EXPECT_TRUE(messages_.empty());  // a start asks nothing
}

}  // namespace
