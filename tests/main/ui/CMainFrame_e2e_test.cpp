// The main window end to end on real folders: the file-system folder kind, the task manager, the
// details view and the tabs, under the offscreen platform. The open tabs come back at the next start.

#include "main/ui/CMainFrame.h"

#include "folder/fs/TwkFsFactories.h"
#include "main/CTwkDoc.h"
#include "main/ui/CChildFrame.h"
#include "platform/process/command_line.h"
#include "support/test_util.h"
#include "tool/TwkAppLink.h"
#include "tool/TwkModuleServer.h"
#include "tool/TwkSys.h"
#include "tool/TwkTaskManager.h"
#include "util/TwkUtil_Address.h"
#include "util/TwkUtil_Config.h"
#include "view/TwkDetailView.h"
#include "view/TwkViewFactories.h"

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

class MainFrameEndToEnd : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AttachCore(&sys_, &state_);
        manager_.Start(2);
        AttachTaskManager(&manager_);
        RegisterFsFolderKind();
        RegisterDetailViewFactory(platform::MakeRuntimeClass<TwkDetailView>("TwkDetailView"));
        sys_.folderFactories.Init();
        sys_.viewFactories.Init();
        util::SetConfigString(TwkDetailViewFactory::kSchemeKey, u"fs");

        for (const char* name : {"first", "second"}) fs::create_directory(dir() / name);
        for (int i = 0; i < 30; ++i) std::ofstream(dir() / "first" / ("file" + std::to_string(i) + ".txt")) << i;
        std::ofstream(dir() / "second" / "only.txt") << "x";
    }
    void TearDown() override
    {
        frame_.reset();
        sys_.viewFactories.Term();
        sys_.folderFactories.Term();
        TwkViewFactoryServer::RegisterCreator(TwkViewFactoryKind::Detail, {});
        manager_.Term();
        AttachTaskManager(nullptr);
        AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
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

    static std::u16string Address(const fs::path& p) { return util::MakeAddress(u"fs", p.u16string()); }
    static size_t Rows(CChildFrame* frame)
    {
        auto* view = dynamic_cast<TwkDetailView*>(frame->GetFolderView());
        return view ? static_cast<size_t>(view->model()->rowCount()) : 0;
    }
    bool WaitForRows(CChildFrame* frame, size_t rows)
    {
        return PumpUntil([&] { return Rows(frame) == rows; }, std::chrono::seconds(60));
    }

    TwkSys sys_;
    TwkPropertyMap state_;
    TwkTaskManager manager_;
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
