// The main window end to end on real folders: the file-system folder kind, the task manager, the
// details view and the tabs, under the offscreen platform. The open tabs come back at the next start.

#include "real_tab_core.h"
#include "main/ui/CMainFrame.h"

#include "info_provider/TwkStandardColumnProvider.h"
#include "main/CTwkDoc.h"
#include "main/ui/CChildFrame.h"
#include "main/ui/TwkCommandBars.h"
#include "platform/process/command_line.h"
#include "tool/TwkXItem.h"
#include "view/TwkViewServer.h"
#include "folder/fs/TwkFsFolder.h"
#include "job/TwkFileOperationJob.h"
#include "job/TwkFileOperationLaunch.h"
#include "job/TwkSimpleProgressJobDlg.h"
#include "platform/fs/copy_move.h"
#include "platform/process/quit_signals.h"
#include "platform/ui/ui_seam.h"
#include "tool/TwkTaskManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace twk;
using twk_test::PumpUntil;

class MainFrameEndToEnd : public twk_test::RealTabCoreTest {
protected:
    void SetUp() override
    {
        RealTabCoreTest::SetUp();
        for (const char* name : {"first", "second"}) fs::create_directory(dir() / name);
        for (int i = 0; i < 30; ++i) std::ofstream(dir() / "first" / ("file" + std::to_string(i) + ".txt")) << i;
        std::ofstream(dir() / "second" / "only.txt") << "x";
    }
    void TearDown() override
    {
        frame_.reset();
        RealTabCoreTest::TearDown();
    }

    void Start(const platform::process::CommandLineInfo& info = {})
    {
        frame_ = std::make_unique<CMainFrame>();
        frame_->resize(1000, 700);
        ASSERT_TRUE(frame_->ProcessShellCommand(info));
        frame_->show();
    }
    bool Close()
    {
        QCloseEvent event;
        QApplication::sendEvent(frame_.get(), &event);
        return event.isAccepted();
    }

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
    ASSERT_EQ(frame_->ChildFrames().size(), 1u);
    CChildFrame* tab = frame_->ActiveChildFrame();
    ASSERT_TRUE(WaitForRows(tab, 30)) << Rows(tab);
    EXPECT_TRUE(PumpUntil([&] { return frame_->TabContainer()->tabText(0) == QStringLiteral("first"); }));

    // What the user sees: the list is painted with more than one colour.
    const QImage shot = frame_->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_NE(shot.pixel(shot.width() / 2, shot.height() / 2), shot.pixel(2, shot.height() - 2));
}

TEST_F(MainFrameEndToEnd, TheQuickSearchAndTheSelectionMaskOfATabRunThroughTheMainWindowsBars)
{
    // The names come through the program's column provider and query road, as at run time.
    twk::TwkStandardColumnProvider* provider = twk::TwkStandardColumnProvider::Make();
    sys_.columnProviders.AddProvider(provider);
    provider->Release();
    UseQueryRoadAndNameColumn();
    std::ofstream(dir() / "first" / "readme.md") << "x";
    platform::process::CommandLineInfo info;
    info.shellCommand = platform::process::CommandLineInfo::ShellCommand::kFileOpen;
    info.fileName = (dir() / "first").u16string();
    Start(info);
    CChildFrame* tab = frame_->ActiveChildFrame();
    ASSERT_TRUE(WaitForRows(tab, 31));
    TwkDetailView* view = DetailView(tab);
    ASSERT_NE(view, nullptr);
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

    tab->GetViewServer()->commandMap.Invoke(u"qsearch");
    ASSERT_NE(frame_->CommandBar(), nullptr);
    QTest::keyClicks(frame_->CommandBar()->Edit(), QStringLiteral("file17"));
    QTest::keyClick(frame_->CommandBar()->Edit(), Qt::Key_Return);
    ASSERT_TRUE(view->currentIndex().isValid());
    EXPECT_EQ(nameAt(view->currentIndex().row()), u"file17.txt");

    tab->GetViewServer()->commandMap.Invoke(u"selection-mask");
    QTest::keyClicks(frame_->CommandBar()->Edit(), QStringLiteral("*.md"));
    QTest::keyClick(frame_->CommandBar()->Edit(), Qt::Key_Return);
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(nameAt(selected[0].row()), u"readme.md");

    // A tab that goes while its view's bar is shown: the bar's events reach no view any more.
    tab->GetViewServer()->commandMap.Invoke(u"isearch");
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
    frame_->CloseTab(frame_->ActiveChildFrame());
    frame_->OpenAddressesInTabs({Address(dir() / "first"), Address(dir() / "second")});
    ASSERT_EQ(frame_->ChildFrames().size(), 2u);
    ASSERT_TRUE(WaitForRows(frame_->ChildFrames()[0], 30));
    ASSERT_TRUE(WaitForRows(frame_->ChildFrames()[1], 1));
    ASSERT_TRUE(Close());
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
    ASSERT_TRUE(platform::process::InstallQuitSignals());
    sys_.itemFactories.Init();
    std::ofstream(dir() / "big.bin") << std::string(8u << 20, 'b');
    fs::create_directory(dir() / "target");
    int asked = 0;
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
    target->Release();
    ASSERT_NE(job, nullptr);
    // The copy is held after its first block of data until it is cancelled.
    std::atomic<bool> inFile{false};
    platform::SetCopyMoveHooks({.block = [&](const std::string&) {
        inFile = true;
        for (int i = 0; i < 6000 && !job->IsCancelled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }});
    auto* dialog = new TwkSimpleProgressJobDlg(frame_.get(), frame_->JobDialogs().Handle());
    job->AddRef();
    dialog->SetJob(job);
    dialog->Create();
    frame_->JobDialogs().Add(dialog);
    CoreTaskManager()->PushJobToQueue(job, TwkTaskManager::kPushOndemand);
    ASSERT_TRUE(PumpUntil([&] { return inFile.load(); }, std::chrono::seconds(60)));

    const auto signalled = std::chrono::steady_clock::now();
    ::raise(SIGTERM);
    EXPECT_TRUE(PumpUntil([&] { return CMainFrame::Get() == nullptr; }, std::chrono::seconds(30)));
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    platform::SetCopyMoveHooks({});
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(job->IsCancelled());
    EXPECT_EQ(job->GetState(), kJobStateDone);
    EXPECT_TRUE(fs::is_empty(dir() / "target"));  // neither the file nor a temporary of it
    EXPECT_EQ(twk_test::ReadFile(dir() / "big.bin").size(), 8u << 20);
    EXPECT_FALSE(util::LoadLastSession().empty());  // saved as on close
    job->Release();
    platform::ui::SetMessageBoxRunner({});
    sys_.itemFactories.Term();
}

}  // namespace
