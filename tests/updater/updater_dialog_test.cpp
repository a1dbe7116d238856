/*
 * Runs the updater's dialog against a local server and reads its state from the status line, the
 * buttons, the change-log box and the installed files. A test calls StartCheck, pumps events until
 * the dialog is idle, and then acts through OnOK, OnRestart or reject. Seams replace closing and
 * starting the main program and can route the updater's own update to a CUpdaterApp. The commit
 * hook, the message box runner and the log file are set for the whole process, so a test that sets
 * one has to put it back.
 */
#include "updater/CUpdaterDlg.h"
#include "updater/CUpdaterApp.h"
#include "updater/UpdaterLog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ui/ui_seam.h"
#include "updater_fixture.h"

namespace {

using namespace updater_test;
using updater::CloseResult;
using updater::CUpdaterApp;
using updater::CUpdaterDlg;
using updater::UpdaterSettings;
using updater::UpdateTransaction;

class UpdaterDialogTest : public UpdaterFixture {
protected:
    // The settings are handed over ready-made, so no Updater.ini has to exist. Only restart
    // differs between tests; it decides whether a finished installation offers the restart button.
    UpdaterSettings Settings(int restart = 0)
    {
        UpdaterSettings s;
        s.found = true;
        s.path = (install_ / "Updater.ini").u16string();
        s.url = InfoUrl();
        s.application = u"tarnwick2";
        s.restart = restart;
        return s;
    }
    // Whatever is running on the machine, closing the main program gives the chosen result. Only
    // StillRunning carries a reason, which the dialog is expected to show. Program starts are
    // recorded and reported as successful.
    CUpdaterDlg::Seams Seams(CloseResult close = CloseResult::NothingToClose)
    {
        CUpdaterDlg::Seams s;
        s.closeMainProgram = [close](const UpdaterSettings&, const std::atomic<bool>*) {
            return updater::CloseOutcome{close, close == CloseResult::StillRunning ? "tarnwick2 still runs" : ""};
        };
        s.startProgram = [this](const std::string& program) {
            startedPrograms_.push_back(program);
            return true;
        };
        return s;
    }
    static std::string Status(const CUpdaterDlg& d) { return d.StatusLine()->text().toStdString(); }
    // Needs both flags and the button: OK can also be pressed while files are being fetched, so an
    // enabled OK alone does not mean idle. Returns false if the dialog is still busy after a
    // minute, hence the ASSERT around the calls.
    static bool WaitIdle(const CUpdaterDlg& d)
    {
        return twk_test::PumpUntil([&d] { return !d.Checking() && !d.Installing() && d.OkButton()->isEnabled(); },
                                   std::chrono::seconds(60));
    }
    // Collects starts over all dialogs of one test.
    std::vector<std::string> startedPrograms_;
};

TEST_F(UpdaterDialogTest, StatesFollowTheCheckAndTheInstallation)
{
    Put("a.txt", "old a");
    // Both lists name a.txt and are served as version 2.0. Only the content differs, so it is the
    // file's digest that decides between an update and "up to date".
    const std::vector<std::string> update = {Publish("a.txt", "/f/a", "new a")};
    const std::vector<std::string> current = {Publish("a.txt", "/f/old", "old a")};
    // One run through the dialog. An empty afterInstall means that the check offers nothing to
    // install, and the row ends after the first OK.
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
        // An earlier row may have installed "new a", so each row begins with the old content
        // again.
        Put("a.txt", "old a");
        if (c.noServer) server_.Set("/info.xml", Answer(404, "gone"));
        else ServeInfo("2.0", c.files);
        // Returning false makes the commit of a file fail. The hook refers to this row, so the
        // next row replaces it and the end of the test removes it.
        UpdateTransaction::SetCommitHook([&c](size_t, const std::string&) { return !c.failCommit; });
        CUpdaterDlg dialog(Settings(c.restart), Install(), Seams(c.close));
        dialog.StartCheck();
        // No events have been pumped yet, so StartCheck itself must set this text and switch
        // Cancel off before it returns.
        EXPECT_EQ(Status(dialog), "最新バージョンをチェックしています...");
        EXPECT_FALSE(dialog.CancelButton()->isEnabled());
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(Status(dialog), c.afterCheck);
        EXPECT_TRUE(dialog.RestartButton()->isHidden());
        if (c.afterInstall.empty()) {
            EXPECT_EQ(dialog.OkButton()->text(), "OK");
            EXPECT_FALSE(dialog.CancelButton()->isEnabled());
            // A failed check says why in the change-log box.
            EXPECT_EQ(dialog.ChangeLog()->toPlainText().isEmpty(), !c.noServer);
            // With nothing to install, OK closes the dialog. In the other rows the same button
            // starts the installation first and closes only on the second press.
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
        // Answers the question with no and is taken away right after the call, so that only this
        // reject can use it. The installation must then run to its end as if nothing had been
        // asked.
        platform::ui::SetMessageBoxRunner([](QWidget*, const QString&, const QString&, UINT) { return IDNO; });
        dialog.reject();  // asks whether to stop; the answer is no
        platform::ui::SetMessageBoxRunner({});
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(Status(dialog), c.afterInstall);
        EXPECT_EQ(dialog.OkButton()->text(), "OK");
        EXPECT_FALSE(dialog.CancelButton()->isEnabled());
        // The button needs both a successful installation and the restart setting: the row without
        // restart and the two failing rows keep it hidden.
        EXPECT_EQ(dialog.RestartButton()->isHidden(), !c.restartShown);
        // The file must agree with the status text: new content after success, the old bytes after
        // a failed commit or when the program stayed open.
        EXPECT_EQ(ReadBytes(install_ / "a.txt"), c.afterInstall == "アップデートしました。" ? "new a" : "old a");
        if (c.close == CloseResult::StillRunning) {
            EXPECT_EQ(dialog.ChangeLog()->toPlainText(), "tarnwick2 still runs") << "the reason is shown";
        }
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
        // Each file has its own length and fill character, for example "old " and 3000 times '3'
        // for f3.bin, so a file restored with another's content would be noticed.
        Put(name, "old " + std::string(1000 * i, static_cast<char>('0' + i)));
        entries.push_back(Publish(name, "/f/" + name, "new " + name));
    }
    ServeInfo("2.0", entries);
    // The index counts from 0, so 2 is the third file. By then two files have been through their
    // commit, and the transaction has to bring their old content back.
    UpdateTransaction::SetCommitHook([](size_t index, const std::string&) { return index != 2; });
    CUpdaterDlg dialog(Settings(1), Install(), Seams());
    dialog.StartCheck();
    ASSERT_TRUE(WaitIdle(dialog));
    dialog.OnOK();
    ASSERT_TRUE(WaitIdle(dialog));
    UpdateTransaction::SetCommitHook({});
    EXPECT_EQ(Status(dialog), "アップデートに失敗しました。");
    // Restart is switched on in the settings, so it is the failure that hides the button.
    EXPECT_TRUE(dialog.RestartButton()->isHidden());
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(ReadBytes(install_ / ("f" + std::to_string(i) + ".bin")), "old " + std::string(1000 * i, static_cast<char>('0' + i)));
    // The new versions already fetched and any saved old ones must be gone as well.
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(UpdaterDialogTest, RestartStartsOnlyAnExistingProgramAndCloses)
{
    // Nothing to install is enough here, since OnRestart is called directly and not through the
    // button.
    ServeInfo("2.0", {});
    // The first pass finds no program in the install folder, the second an executable one. The
    // dialog closes with Accepted in both.
    for (bool present : {false, true}) {
        if (present) Put("tarnwick2", "#!/bin/sh\n", 0755);
        CUpdaterDlg dialog(Settings(1), Install(), Seams());
        dialog.StartCheck();
        ASSERT_TRUE(WaitIdle(dialog));
        dialog.OnRestart();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // One entry for two passes: the missing program was not started.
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

    // Whether the window takes the smaller size or stops at a minimum, the controls must stay
    // where they were and not move over each other.
    dialog.resize(initial.width() / 2, initial.height() / 2);
    QCoreApplication::processEvents();
    dialog.resize(initial.width() / 2, initial.height() / 2);
    EXPECT_EQ(dialog.OkButton()->geometry(), ok);
    EXPECT_EQ(dialog.ChangeLog()->geometry(), log);

    dialog.resize(initial.width() + 100, initial.height() + 40);
    QCoreApplication::processEvents();
    // A window system may refuse or change the requested size. The expected positions hold only
    // for exactly 100 by 40 more, so the test is skipped instead of failing.
    if (dialog.size() != QSize(initial.width() + 100, initial.height() + 40)) GTEST_SKIP() << "size not taken";
    // The buttons move with the lower right corner. The status line only becomes 100 wider, and
    // the change-log box grows by 100 and 40, both with their upper left corner fixed.
    EXPECT_EQ(dialog.OkButton()->geometry(), ok.translated(100, 40));
    EXPECT_EQ(dialog.RestartButton()->geometry(), restart.translated(100, 40));
    EXPECT_EQ(dialog.StatusLine()->geometry(), status.adjusted(0, 0, 100, 0));
    EXPECT_EQ(dialog.ChangeLog()->geometry(), log.adjusted(0, 0, 100, 40));
}

TEST_F(UpdaterDialogTest, ClosingDuringASlowCheckEndsItsTransfer)
{
    twk_test::HttpAnswer slow;
    slow.body = "<updateInfo/>";
    // Far longer than the 30 seconds allowed below, so the test can pass only if closing breaks
    // off the transfer and does not wait for the answer.
    slow.stall = std::chrono::minutes(5);
    server_.Set("/info.xml", slow);
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner block makes the dialog's destruction part of the measured time, since a check
        // left running could also hold things up there.
        CUpdaterDlg dialog(Settings(), Install(), Seams());
        dialog.StartCheck();
        // Closing earlier might end the check before any transfer exists, which would prove
        // nothing.
        ASSERT_TRUE(twk_test::PumpUntil([this] { return server_.Requests("/info.xml") > 0; }, std::chrono::seconds(30)));
        dialog.reject();
        EXPECT_FALSE(dialog.Checking());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    server_.Stop();
}

// The log's lines (UTF-16LE) as UTF-8.
std::string ReadLog(const fs::path& path)
{
    const std::string bytes = ReadBytes(path);
    std::u16string text;
    // Puts two bytes together, the low one first: 0x42 and 0x30 give 0x3042. The casts keep bytes
    // from 0x80 upwards from becoming negative and spoiling the other half. A single byte at the
    // end is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return QString::fromStdU16String(text).toStdString();
}

// Resets the log file in its destructor, because a failing ASSERT leaves the test early and would
// skip a reset written at its end.
struct LogFileReset {
    ~LogFileReset() { updater::SetLogFile({}); }
};

// A failed check says why, in the change-log box and in the log, ends the program with a failure
// code, and asks the server for the update information once, whoever needs it in that run.
TEST_F(UpdaterDialogTest, AFailedCheckSaysWhyAndAsksTheServerOnce)
{
    // Declared first and so destroyed last, after the dialogs that may still write to the log.
    LogFileReset reset;
    const fs::path log = dir() / "updater.log";
    updater::SetLogFile(log.u16string());
    server_.Set("/gone.xml", Answer(404, "<html>gone</html>"));
    // Each row fails one step later than the one before: no settings file, no address in it, no
    // connection, and an answer that is not the document. The text in why must appear in both
    // places.
    const struct {
        const char* what;
        bool ini;
        std::string url;
        const char* why;  // in the box and the log
    } cases[] = {
        {"no Updater.ini", false, "", "Updater.ini"},
        {"no address", true, "", "URL"},
        {"refused connection", true, "http://127.0.0.1:1/info.xml", "12029"},
        {"not found", true, server_.Url("/gone.xml"), "404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the row before; without this, only the first row's missing file
        // would be certain by chance of order.
        fs::remove(install_ / "Updater.ini");
        if (c.ini) std::ofstream(install_ / "Updater.ini") << "[Setting]\r\nURL=" << c.url << "\r\n";
        CUpdaterApp::Seams appSeams;
        appSeams.selfPath = (install_ / "updater").string();
        CUpdaterApp app(appSeams);
        app.LoadSettings();
        CUpdaterDlg::Seams seams = Seams();
        // Forwards the dialog's information to the app, so both work on the same answer. The
        // lambda refers to app, which is declared before the dialog and therefore outlives it.
        seams.selfUpdate = [&app](const libtwk_xml::XmlTag* info, const std::atomic<bool>* cancel) {
            return app.SelfUpdate(info, cancel);
        };
        // Uses the settings the app read from the file, not the fixture's ready-made ones, because
        // the missing file and the missing address are what is tested.
        CUpdaterDlg dialog(app.Settings(), Install(), seams);
        dialog.StartCheck();
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(Status(dialog), "アップデートの確認に失敗しました。");
        const std::string box = dialog.ChangeLog()->toPlainText().toStdString();
        EXPECT_NE(box.find(c.why), std::string::npos) << box;
        EXPECT_NE(ReadLog(log).find(c.why), std::string::npos) << ReadLog(log);
        EXPECT_EQ(dialog.ExitCode(), 1);
    }
    // Only the last row uses this address. A second request would mean that the dialog and the
    // updater's own update had each asked for it.
    EXPECT_EQ(server_.Requests("/gone.xml"), 1);

    // A check that works asks once as well, the updater's own update included.
    ServeInfo("2.0", {}, "<updater><md5>" + Md5Hex("") + "</md5><url>" + server_.Url("/u") + "</url></updater>");
    std::ofstream(install_ / "Updater.ini") << "[Setting]\r\nURL=" << server_.Url("/info.xml") << "\r\n";
    // The installed updater is empty and the information carries the digest of empty text, so the
    // updater counts as current and nothing is downloaded from /u.
    Put("updater", "");
    CUpdaterApp::Seams appSeams;
    appSeams.selfPath = (install_ / "updater").string();
    CUpdaterApp app(appSeams);
    app.LoadSettings();
    CUpdaterDlg::Seams seams = Seams();
    seams.selfUpdate = [&app](const libtwk_xml::XmlTag* info, const std::atomic<bool>* cancel) {
        return app.SelfUpdate(info, cancel);
    };
    CUpdaterDlg dialog(app.Settings(), Install(), seams);
    dialog.StartCheck();
    ASSERT_TRUE(WaitIdle(dialog));
    EXPECT_EQ(Status(dialog), "最新版です");
    EXPECT_EQ(dialog.ExitCode(), 0);
    // Counts the whole run, the check for files and the one for the updater together.
    EXPECT_EQ(server_.Requests("/info.xml"), 1);
}

// While files are fetched, OK and closing ask whether to stop; stopping ends the transfer at once,
// leaves every installed file as it was and says so; closing then closes the dialog.
TEST_F(UpdaterDialogTest, TheInstallationCanBeStoppedFromOkAndFromClosing)
{
    Put("a.txt", "old a");
    // The second file arrives slowly, so the installation is still fetching when the test asks to
    // stop it.
    twk_test::HttpAnswer trickle;
    trickle.body = std::string(200, 'x');
    trickle.trickle = std::chrono::milliseconds(200);
    server_.Set("/f/slow", trickle);
    // The first file comes quickly and may be complete when the stop arrives. It must still not be
    // installed, since files are replaced only after all of them have been fetched.
    std::string quick = Publish("a.txt", "/f/a", "new a");
    const std::string slow = "<entry><filename>b.txt</filename><url>" + server_.Url("/f/slow") + "</url><md5>" +
                             Md5Hex(trickle.body) + "</md5></entry>";
    ServeInfo("2.0", {quick, slow});
    int asked = 0;
    int answer = IDNO;
    // Captures by reference, so the test can change the answer between two questions and count how
    // often it was asked.
    platform::ui::SetMessageBoxRunner([&](QWidget*, const QString& text, const QString&, UINT) {
        ++asked;
        EXPECT_EQ(text.toStdString(), "アップデートを中止しますか？");
        return answer;
    });
    for (bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing);
        asked = 0;
        answer = IDNO;
        // The server's count goes on over both passes, so the second pass has to wait for a
        // request beyond those of the first.
        const int before = server_.Requests("/f/slow");
        CUpdaterDlg dialog(Settings(), Install(), Seams());
        dialog.StartCheck();
        ASSERT_TRUE(WaitIdle(dialog));
        dialog.OnOK();
        ASSERT_TRUE(twk_test::PumpUntil([&] { return server_.Requests("/f/slow") > before; }, std::chrono::seconds(30)));
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        dialog.OnOK();  // "no": it goes on
        EXPECT_EQ(asked, 1);
        // After "no" the transfer must still be running, with no second question until the next
        // press.
        EXPECT_TRUE(dialog.Installing());
        // From here the question is answered with yes, and the stop is measured from the press
        // until the dialog no longer installs.
        answer = IDYES;
        const auto start = std::chrono::steady_clock::now();
        if (byClosing) dialog.reject();
        else dialog.OnOK();
        EXPECT_EQ(asked, 2);
        ASSERT_TRUE(twk_test::PumpUntil([&] { return !dialog.Installing(); }, std::chrono::seconds(30)));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        QCoreApplication::processEvents();
        EXPECT_EQ(Status(dialog), "アップデートに失敗しました。");
        // The status line is the same as for other failures; the change-log box tells that the
        // installation was stopped.
        EXPECT_NE(dialog.ChangeLog()->toPlainText().toStdString().find("中止しました"), std::string::npos);
        EXPECT_EQ(dialog.result(), byClosing ? QDialog::Rejected : 0);
        EXPECT_EQ(ReadBytes(install_ / "a.txt"), "old a");
        // The slow file was not installed before, so after the stop there must be no part of it
        // under its final name.
        EXPECT_FALSE(fs::exists(install_ / "b.txt"));
        EXPECT_TRUE(Leftovers().empty());
    }
    platform::ui::SetMessageBoxRunner({});
    server_.Stop();
}

// The updater's own update runs inside the dialog, which shows that it checks; closing it then ends
// the download and leaves no work folder.
TEST_F(UpdaterDialogTest, TheSelfUpdateIsShownAndEndsWhenTheDialogCloses)
{
    Put("updater", "old updater");
    twk_test::HttpAnswer trickle;
    trickle.body = std::string(200, 'u');
    trickle.trickle = std::chrono::milliseconds(200);
    server_.Set("/u", trickle);
    // The digest fits the served bytes, so the download would succeed if it were left to finish;
    // only closing the dialog can end it early.
    ServeInfo("2.0", {}, "<updater><md5>" + Md5Hex(trickle.body) + "</md5><url>" + server_.Url("/u") + "</url></updater>");
    CUpdaterApp::Seams appSeams;
    appSeams.selfPath = (install_ / "updater").string();
    appSeams.start = [](const std::string&, const std::vector<std::string>&, const std::string&) { return true; };
    // The app loads no settings of its own. The address of the new updater reaches it through the
    // information that the dialog passes to the seam.
    CUpdaterApp app(appSeams);
    CUpdaterDlg::Seams seams = Seams();
    seams.selfUpdate = [&app](const libtwk_xml::XmlTag* info, const std::atomic<bool>* cancel) {
        return app.SelfUpdate(info, cancel);
    };
    CUpdaterDlg dialog(Settings(), Install(), seams);
    dialog.StartCheck();
    // A request for /u proves that the information has been read and the updater's own download
    // has begun. The status line must still show the check at that point.
    ASSERT_TRUE(twk_test::PumpUntil([this] { return server_.Requests("/u") > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(Status(dialog), "最新バージョンをチェックしています...");
    const auto start = std::chrono::steady_clock::now();
    dialog.reject();
    // No events are pumped in between, so reject has to end the check itself before it returns.
    EXPECT_FALSE(dialog.Checking());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(ReadBytes(install_ / "updater"), "old updater");
    // The unfinished download lay in a work folder, which must be gone together with its content.
    EXPECT_TRUE(Leftovers().empty());
    server_.Stop();
}

}  // namespace
