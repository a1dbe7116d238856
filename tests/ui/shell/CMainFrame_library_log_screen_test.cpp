// The library and log panes on a real X server (Xvfb, started by xvfb-run): the program starts as
// main() starts it; favorites are added and announced, the program logs lines for the pane, and the
// log pane is shown. The screen, grabbed from the X server, shows the library's tree with its
// branches open and the log pane's list with the lines. The test runs itself again on the virtual
// display; that copy does the checks and saves the screenshot, which the first copy checks.

#include "ui/shell/CMainFrame.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "ui/pane/TwkLibraryPane.h"
#include "ui/pane/TwkLogPane.h"
#include "ui/shell/CTwkApp.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using twk_test::PumpUntil;

constexpr const char* kShotVariable = "TWK_XVFB_LIBRARY_LOG_SHOT";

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

class LibraryAndLogOnScreen : public twk_test::TempDirTest {
protected:
    void RunOnScreen(const QString& shot)
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) env_.Unset(name);
        for (const char* sub : {"home/Pictures", "home/Music", "tmp", "log", "run", "shown"}) fs::create_directories(dir() / sub);
        fs::permissions(dir() / "run", fs::perms::owner_all);
        env_.Set("HOME", (dir() / "home").string());
        env_.Set("TMPDIR", (dir() / "tmp").string());
        env_.Set("XDG_RUNTIME_DIR", (dir() / "run").string());

        twk::CTwkApp app;
        app.App().SetLogFolder(platform::Utf8ToUtf16((dir() / "log").string() + "/"));
        ASSERT_TRUE(app.InitInstance({(dir() / "shown").u16string()}));
        twk::CMainFrame* frame = twk::CMainFrame::Get();
        ASSERT_NE(frame, nullptr);
        frame->move(0, 0);
        frame->resize(1200, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));

        // Favorites, announced as the favorites dialog does.
        twk::CoreSys()->favorites.Add(u"写真", u"fs:" + (dir() / "home/Pictures").u16string());
        twk::CoreSys()->favorites.Add(u"ウェブ", u"https://example.org/");
        frame->Broadcast(twk::TwkMsgUpdateFavorites);
        auto* library = dynamic_cast<twk::TwkLibraryPane*>(frame->Pane(twk::CMainFrame::kPaneLibrary)->widget());
        ASSERT_NE(library, nullptr);
        frame->Pane(twk::CMainFrame::kPaneLibrary)->raise();
        library->Tree()->expandAll();

        // Lines for the log pane, from the user-interface thread and another one.
        for (int i = 0; i < 5; ++i) twk::LogMsg(u"debug:log:ライブラリ %d", i);
        std::thread([] { twk::LogMsg(u"error:log:another thread's line"); }).join();
        frame->Pane(twk::CMainFrame::kPaneLog)->show();
        frame->Pane(twk::CMainFrame::kPaneLog)->raise();
        auto* log = dynamic_cast<twk::TwkLogPane*>(frame->Pane(twk::CMainFrame::kPaneLog)->widget());
        ASSERT_NE(log, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return log->Form()->List()->count() >= 6; }, std::chrono::seconds(30)));

        const auto onScreen = [](QWidget* widget) {
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return screen.copy(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
        };
        QWidget* tree = library->Tree()->viewport();
        QWidget* list = log->Form()->List()->viewport();
        // Shown at the form's designed size; the user makes it taller.
        ASSERT_TRUE(PumpUntil([&] { return list->isVisible() && list->height() >= 80; })) << list->height();
        frame->resizeDocks({frame->Pane(twk::CMainFrame::kPaneLog)}, {300}, Qt::Vertical);
        ASSERT_TRUE(PumpUntil([&] { return list->height() >= 200; })) << list->height();
        // The expanded tree's 16 rows and the 6 lines of the log (a collapsed tree inks about half).
        EXPECT_TRUE(PumpUntil([&] { return InkedRows(onScreen(tree)) >= 200 && InkedRows(onScreen(list)) >= 60; },
                              std::chrono::seconds(30)))
            << "library rows inked: " << InkedRows(onScreen(tree)) << ", log rows inked: " << InkedRows(onScreen(list));
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(shot);
        EXPECT_EQ(app.ExitInstance(), 0);
    }

    twk_test::ScopedEnv env_;
};

TEST_F(LibraryAndLogOnScreen, TheScreenShowsBothPanesFilled)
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
    // Kept for a look when asked for (TWK_LIBRARY_LOG_SHOT_COPY names where).
    if (const char* copy = std::getenv("TWK_LIBRARY_LOG_SHOT_COPY")) image.save(QString::fromLocal8Bit(copy));
}

}  // namespace
