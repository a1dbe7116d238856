#include "updater/CUpdaterDlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "updater_fixture.h"

namespace {

using namespace updater_test;
using updater::CloseResult;
using updater::CUpdaterDlg;
using updater::UpdaterSettings;
using updater::UpdateTransaction;

class UpdaterDialogTest : public UpdaterFixture {
protected:
    UpdaterSettings Settings(int restart = 0)
    {
        UpdaterSettings s;
        s.url = InfoUrl();
        s.application = u"tarnwick2";
        s.restart = restart;
        return s;
    }
    CUpdaterDlg::Seams Seams(CloseResult close = CloseResult::NothingToClose)
    {
        CUpdaterDlg::Seams s;
        s.closeMainProgram = [close](const UpdaterSettings&) { return close; };
        s.startProgram = [this](const std::string& program) {
            startedPrograms_.push_back(program);
            return true;
        };
        return s;
    }
    static std::string Status(const CUpdaterDlg& d) { return d.StatusLine()->text().toStdString(); }
    static bool WaitIdle(const CUpdaterDlg& d)
    {
        return twk_test::PumpUntil([&d] { return !d.Checking() && !d.Installing() && d.OkButton()->isEnabled(); },
                                   std::chrono::seconds(60));
    }
    std::vector<std::string> startedPrograms_;
};

TEST_F(UpdaterDialogTest, StatesFollowTheCheckAndTheInstallation)
{
    Put("a.txt", "old a");
    const std::vector<std::string> update = {Publish("a.txt", "/f/a", "new a")};
    const std::vector<std::string> current = {Publish("a.txt", "/f/old", "old a")};
    struct Case {
        const char* what;
        std::vector<std::string> files;  // empty with noServer: no information at all
        bool noServer;
        int restart;
        bool failCommit;
        CloseResult close;
        std::string afterCheck, afterInstall;
        bool restartShown;
    } cases[] = {
        {"current", current, false, 0, false, CloseResult::NothingToClose, "最新版です", "", false},
        {"check failed", {}, true, 0, false, CloseResult::NothingToClose, "アップデートの確認に失敗しました。", "", false},
        {"installed, restart", update, false, 1, false, CloseResult::Closed, "アップデートできます。(2.0.0.0)\n",
         "アップデートしました。", true},
        {"installed, no restart", update, false, 0, false, CloseResult::NothingToClose,
         "アップデートできます。(2.0.0.0)\n", "アップデートしました。", false},
        {"commit fails", update, false, 1, true, CloseResult::NothingToClose, "アップデートできます。(2.0.0.0)\n",
         "アップデートに失敗しました。", false},
        {"program stays open", update, false, 1, false, CloseResult::StillRunning, "アップデートできます。(2.0.0.0)\n",
         "アップデートに失敗しました。", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("a.txt", "old a");
        if (c.noServer) server_.Set("/info.xml", Answer(404, "gone"));
        else ServeInfo("2.0", c.files);
        UpdateTransaction::SetCommitHook([&c](size_t, const std::string&) { return !c.failCommit; });
        CUpdaterDlg dialog(Settings(c.restart), Install(), Seams(c.close));
        dialog.StartCheck();
        EXPECT_EQ(Status(dialog), "最新バージョンをチェックしています...");
        EXPECT_FALSE(dialog.CancelButton()->isEnabled());
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(Status(dialog), c.afterCheck);
        EXPECT_TRUE(dialog.RestartButton()->isHidden());
        if (c.afterInstall.empty()) {
            EXPECT_EQ(dialog.OkButton()->text(), "OK");
            EXPECT_FALSE(dialog.CancelButton()->isEnabled());
            EXPECT_TRUE(dialog.ChangeLog()->toPlainText().isEmpty());
            dialog.OnOK();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            continue;
        }
        EXPECT_EQ(dialog.OkButton()->text(), "Update");
        EXPECT_TRUE(dialog.CancelButton()->isEnabled());
        EXPECT_EQ(dialog.ChangeLog()->toPlainText(), "new things\n\n");
        dialog.OnOK();
        EXPECT_EQ(Status(dialog), "アップデートしています...");
        EXPECT_FALSE(dialog.CancelButton()->isEnabled());
        dialog.reject();  // ignored while installing
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(Status(dialog), c.afterInstall);
        EXPECT_EQ(dialog.OkButton()->text(), "OK");
        EXPECT_FALSE(dialog.CancelButton()->isEnabled());
        EXPECT_EQ(dialog.RestartButton()->isHidden(), !c.restartShown);
        EXPECT_EQ(ReadBytes(install_ / "a.txt"), c.afterInstall == "アップデートしました。" ? "new a" : "old a");
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    UpdateTransaction::SetCommitHook({});
}

TEST_F(UpdaterDialogTest, FiveFilesFailingAtTheThirdShowTheFailureAndKeepTheOldFiles)
{
    std::vector<std::string> entries;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        Put(name, "old " + std::string(1000 * i, static_cast<char>('0' + i)));
        entries.push_back(Publish(name, "/f/" + name, "new " + name));
    }
    ServeInfo("2.0", entries);
    UpdateTransaction::SetCommitHook([](size_t index, const std::string&) { return index != 2; });
    CUpdaterDlg dialog(Settings(1), Install(), Seams());
    dialog.StartCheck();
    ASSERT_TRUE(WaitIdle(dialog));
    dialog.OnOK();
    ASSERT_TRUE(WaitIdle(dialog));
    UpdateTransaction::SetCommitHook({});
    EXPECT_EQ(Status(dialog), "アップデートに失敗しました。");
    EXPECT_TRUE(dialog.RestartButton()->isHidden());
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(ReadBytes(install_ / ("f" + std::to_string(i) + ".bin")), "old " + std::string(1000 * i, static_cast<char>('0' + i)));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(UpdaterDialogTest, RestartStartsOnlyAnExistingProgramAndCloses)
{
    ServeInfo("2.0", {});
    for (bool present : {false, true}) {
        if (present) Put("tarnwick2", "#!/bin/sh\n", 0755);
        CUpdaterDlg dialog(Settings(1), Install(), Seams());
        dialog.StartCheck();
        ASSERT_TRUE(WaitIdle(dialog));
        dialog.OnRestart();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_EQ(startedPrograms_.size(), 1u);
    EXPECT_EQ(startedPrograms_[0], (install_ / "tarnwick2").string());
}

TEST_F(UpdaterDialogTest, ControlsKeepTheirPlacesWhenShrunkAndFollowTheCornerWhenGrown)
{
    ServeInfo("2.0", {});
    CUpdaterDlg dialog(Settings(), Install(), Seams());
    dialog.show();
    ASSERT_TRUE(WaitIdle(dialog));
    const QSize initial = dialog.size();
    const QRect ok = dialog.OkButton()->geometry(), restart = dialog.RestartButton()->geometry();
    const QRect status = dialog.StatusLine()->geometry(), log = dialog.ChangeLog()->geometry();

    dialog.resize(initial.width() / 2, initial.height() / 2);
    QCoreApplication::processEvents();
    dialog.resize(initial.width() / 2, initial.height() / 2);
    EXPECT_EQ(dialog.OkButton()->geometry(), ok);
    EXPECT_EQ(dialog.ChangeLog()->geometry(), log);

    dialog.resize(initial.width() + 100, initial.height() + 40);
    QCoreApplication::processEvents();
    if (dialog.size() != QSize(initial.width() + 100, initial.height() + 40)) GTEST_SKIP() << "size not taken";
    EXPECT_EQ(dialog.OkButton()->geometry(), ok.translated(100, 40));
    EXPECT_EQ(dialog.RestartButton()->geometry(), restart.translated(100, 40));
    EXPECT_EQ(dialog.StatusLine()->geometry(), status.adjusted(0, 0, 100, 0));
    EXPECT_EQ(dialog.ChangeLog()->geometry(), log.adjusted(0, 0, 100, 40));
}

TEST_F(UpdaterDialogTest, ClosingDuringASlowCheckEndsItsTransfer)
{
    twk_test::HttpAnswer slow;
    slow.body = "<updateInfo/>";
    slow.stall = std::chrono::minutes(5);
    server_.Set("/info.xml", slow);
    const auto start = std::chrono::steady_clock::now();
    {
        CUpdaterDlg dialog(Settings(), Install(), Seams());
        dialog.StartCheck();
        ASSERT_TRUE(twk_test::PumpUntil([this] { return server_.Requests("/info.xml") > 0; }, std::chrono::seconds(30)));
        dialog.reject();
        EXPECT_FALSE(dialog.Checking());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    server_.Stop();
}

}  // namespace
