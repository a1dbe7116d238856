// An external program typed into the command line runs on the selection of a real details view
// over a real folder: a real program receives each selected path as one argument of its own,
// whatever blanks or shell characters the names hold.

#include "real_tab_core.h"
#include "ui/shell/CMainFrame.h"

#include "core/base/TwkCommandMap.h"
#include "info/provider/TwkInfoProviders.h"
#include "platform/ui/ui_seam.h"
#include "support/argv_recorder.h"
#include "ui/shell/CChildFrame.h"
#include "ui/shell/TwkCommandBars.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace twk;
using twk_test::PumpUntil;

class MainFramePrograms : public twk_test::RealTabCoreTest {
protected:
    // The items' paths come through the program's providers and query road, as at run time.
    void SetUp() override
    {
        RealTabCoreTest::SetUp();
        RegisterInfoProviders();
        ASSERT_TRUE(sys_.InitItemInfoProviders());
        ASSERT_TRUE(sys_.columnProviders.Init());
        UseQueryRoadAndNameColumn();
    }
    void TearDown() override
    {
        frame_.reset();
        platform::ui::SetMessageBoxRunner({});
        RealTabCoreTest::TearDown();
    }

    std::unique_ptr<CMainFrame> frame_;
    TwkCommandMap commands_;
};

TEST_F(MainFramePrograms, ATypedProgramNameRunsItOnTheSelectionOneArgumentPerName)
{
    const fs::path folder = dir() / "items";
    fs::create_directories(folder);
    const std::vector<std::string> names{"a b.txt", "c;echo hacked.txt", "$(x) 'q'.txt"};
    for (const std::string& name : names) std::ofstream(folder / name) << name;
    const twk_test::ArgvRecorder recorder(dir());
    libqz::qzSharedPtr<TwkExternalProgram> program(new TwkExternalProgram);
    program->name = u"record";
    program->path = recorder.Script().u16string();
    program->args = u"--first $MF";
    program->workdir = dir().u16string();
    program->command = u"record-them";
    sys_.externalPrograms.Append(program);
    // The recorder lies in a temporary folder: its start is asked about, and allowed.
    int asked = 0;
    platform::ui::SetMessageBoxRunner([&](QWidget*, const QString&, const QString&, UINT) { return ++asked, IDYES; });

    frame_ = std::make_unique<CMainFrame>();
    frame_->resize(1000, 700);
    CMainFrame::AppCommands app;
    app.map = &commands_;
    frame_->SetAppCommands(app);
    frame_->show();
    frame_->OpenAddressesInTabs({Address(folder)});
    CChildFrame* tab = frame_->ActiveChildFrame();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Rows(tab) == names.size(); }, std::chrono::seconds(60)));
    tab->GetViewServer()->commandMap.Invoke(u"select-all-items");
    ASSERT_EQ(DetailView(tab)->selectionModel()->selectedRows().size(), static_cast<int>(names.size()));

    frame_->ShowCommandCmdBar();
    QLineEdit* edit = frame_->CommandBar()->Edit();
    edit->setText(QStringLiteral("record-them"));
    QTest::keyClick(edit, Qt::Key_Return);
    const auto ran = recorder.Wait();
    ASSERT_TRUE(ran.has_value());
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(ran->size(), 2u + names.size());
    EXPECT_EQ((*ran)[0], dir().string());
    EXPECT_EQ((*ran)[1], "--first");
    std::vector<std::string> got(ran->begin() + 2, ran->end());
    std::vector<std::string> expected;
    for (const std::string& name : names) expected.push_back((folder / name).string());
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

}  // namespace
