// The main window end to end on real folders: the file-system folder kind, the task manager, the
// details view and the tabs, under the offscreen platform. The open tabs come back at the next start.

#include "real_tab_core.h"
#include "main/ui/CMainFrame.h"

#include "main/CTwkDoc.h"
#include "main/ui/CChildFrame.h"
#include "platform/process/command_line.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

}  // namespace
