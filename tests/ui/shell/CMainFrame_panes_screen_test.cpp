// The job and property panes on a real X server (Xvfb, started by xvfb-run): the program starts as
// main() starts it, on a test folder; the first row of the list takes the focus and a copy runs, held
// in the middle of its file. The screen, grabbed from the X server, shows the property pane with the
// focused file's values and the job pane with the running copy. The test runs itself again on the
// virtual display; that copy does the checks and saves the screenshot, which the first copy checks.

#include "ui/shell/CMainFrame.h"

#include "core/base/TwkAppLink.h"
#include "core/tab/CTwkDoc.h"
#include "core/tasks/TwkTaskManager.h"
#include "folder/fs/TwkFsFolder.h"
#include "platform/fs/copy_move.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "ui/job/TwkFileOperationJob.h"
#include "ui/job/TwkFileOperationLaunch.h"
#include "ui/pane/TwkJobPane.h"
#include "ui/pane/TwkPropertyPane.h"
#include "ui/shell/CChildFrame.h"
#include "ui/shell/CTwkApp.h"
#include "core/sys/TwkUtil_Address.h"
#include "ui/view/TwkDetailView.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using twk_test::PumpUntil;

constexpr const char* kShotVariable = "TWK_XVFB_PANES_SHOT";

// How many of the image's pixel rows hold more than their first pixel's colour (drawn text).
int InkedRows(const QImage& image)
{
    int inked = 0;
    for (int row = 0; row < image.height(); ++row) {
        const QRgb first = image.pixel(0, row);
        for (int col = 1; col < image.width(); ++col)
            if (image.pixel(col, row) != first) {
                ++inked;
                break;
            }
    }
    return inked;
}

class PanesOnScreen : public twk_test::TempDirTest {
protected:
    void RunOnScreen(const QString& shot)
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) env_.Unset(name);
        for (const char* sub : {"home", "tmp", "log", "run", "target"}) fs::create_directories(dir() / sub);
        fs::permissions(dir() / "run", fs::perms::owner_all);
        env_.Set("HOME", (dir() / "home").string());
        env_.Set("TMPDIR", (dir() / "tmp").string());
        env_.Set("XDG_RUNTIME_DIR", (dir() / "run").string());
        const fs::path folder = dir() / "shown";
        fs::create_directories(folder);
        std::ofstream(folder / "a-photo.jpg") << "not really a picture";
        std::ofstream(folder / "big.bin") << std::string(8 * 1024 * 1024, 'x');

        twk::CTwkApp app;
        app.App().SetLogFolder(platform::Utf8ToUtf16((dir() / "log").string() + "/"));
        ASSERT_TRUE(app.InitInstance({folder.u16string()}));
        twk::CMainFrame* frame = twk::CMainFrame::Get();
        ASSERT_NE(frame, nullptr);
        frame->move(0, 0);
        frame->resize(1200, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        // The job and log group starts hidden.
        frame->Pane(twk::CMainFrame::kPaneJob)->show();
        frame->Pane(twk::CMainFrame::kPaneJob)->raise();
        twk::CChildFrame* tab = frame->ActiveChildFrame();
        ASSERT_NE(tab, nullptr);
        twk::TwkDetailView* view = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&] {
                view = dynamic_cast<twk::TwkDetailView*>(tab->GetFolderView());
                return view && view->model()->rowCount() == 2;
            },
            std::chrono::seconds(60)));

        // The first row takes the focus: its values fill the property pane.
        auto* properties = dynamic_cast<twk::TwkPropertyPane*>(frame->Pane(twk::CMainFrame::kPaneProperty)->widget());
        ASSERT_NE(properties, nullptr);
        view->setCurrentIndex(view->model()->index(0, 0));
        ASSERT_TRUE(PumpUntil(
            [&] {
                int filled = 0;
                for (const auto& [caption, value] : properties->ShownRows()) filled += !value.isEmpty();
                return properties->HeldItem() && filled >= 3;
            },
            std::chrono::seconds(30)));

        // A copy of the big file, held after its first block until the test lets it go.
        std::atomic<bool> inFile{false}, release{false};
        platform::SetCopyMoveHooks({.block = [&](const std::string&) {
            inFile = true;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }});
        twk::TwkFsFolder* target = twk::TwkFsFolder::Make(twk::util::MakeAddress(u"fs", (dir() / "target").u16string()));
        ASSERT_NE(target, nullptr);
        twk::TwkFileOperationRequest request;
        request.kind = twk::TwkFileOperationKind::Copy;
        request.sources = {twk::util::MakeAddress(u"fs", (folder / "big.bin").u16string())};
        request.target = target;
        auto job = libqz::qzAdopt(static_cast<twk::TwkXJob*>(twk::NewFileOperationJob(request)));
        target->Release();
        ASSERT_NE(job, nullptr);
        twk::CoreTaskManager()->PushJobToQueue(job.get(), twk::TwkTaskManager::kPushOndemand);

        auto* jobs = dynamic_cast<twk::TwkJobPane*>(frame->Pane(twk::CMainFrame::kPaneJob)->widget());
        ASSERT_NE(jobs, nullptr);
        // The copy's row (the pane lists the pool's small jobs too, while there are any).
        const auto copyRow = [jobs] {
            for (int row = 0; row < jobs->Model()->rowCount(); ++row)
                if (!jobs->Model()->index(row, 2).data().toString().isEmpty()) return row;
            return -1;
        };
        ASSERT_TRUE(PumpUntil(
            [&] {
                const int row = copyRow();
                return inFile.load() && row >= 0 && jobs->Model()->index(row, 0).data().toString() == QStringLiteral("running");
            },
            std::chrono::seconds(60)));

        // What the X server shows where each pane's list is, once painting has settled.
        const auto onScreen = [](QWidget* widget) {
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return screen.copy(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
        };
        QWidget* jobList = jobs->List()->viewport();
        QWidget* grid = properties->Grid()->viewport();
        EXPECT_TRUE(PumpUntil([&] { return InkedRows(onScreen(jobList)) >= 8 && InkedRows(onScreen(grid)) >= 30; },
                              std::chrono::seconds(30)))
            << "job rows inked: " << InkedRows(onScreen(jobList)) << ", property rows inked: " << InkedRows(onScreen(grid));
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(shot);

        release = true;
        EXPECT_TRUE(PumpUntil([&] { return job->GetState() == twk::kJobStateDone && copyRow() < 0; },
                              std::chrono::seconds(60)));
        platform::SetCopyMoveHooks({});
        EXPECT_EQ(fs::file_size(dir() / "target" / "big.bin"), 8u * 1024 * 1024);
        EXPECT_EQ(app.ExitInstance(), 0);
    }

    twk_test::ScopedEnv env_;
};

TEST_F(PanesOnScreen, DuringACopyTheScreenShowsBothPanesFilled)
{
    if (const char* shot = std::getenv(kShotVariable)) return RunOnScreen(QString::fromLocal8Bit(shot));

    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is missing: install xvfb and xauth (scripts/packages.txt) for the screenshot check";
    const QString shot = QString::fromStdString((dir() / "shot.png").string());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kShotVariable), shot);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Under the leak checker: the X platform's session-bus library keeps a buffer it never frees.
    const fs::path suppressions = dir() / "lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=%1").arg(QString::fromStdString(suppressions.string())));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo* me = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                          QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(me->test_suite_name()), QString::fromLatin1(me->name()))});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(child.waitForFinished(240000));
    const std::string output = QString::fromLocal8Bit(child.readAll()).toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << output;
    // Kept for a look when asked for (TWK_PANES_SHOT_COPY names where).
    if (const char* copy = std::getenv("TWK_PANES_SHOT_COPY")) image.save(QString::fromLocal8Bit(copy));
}

}  // namespace
