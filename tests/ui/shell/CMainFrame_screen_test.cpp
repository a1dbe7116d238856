// The main window on a real X server (Xvfb, started by xvfb-run): the program starts as main() starts
// it, on a test folder, and the screen itself, grabbed from the X server, shows the tab listing the
// folder's files as the list draws them. The test runs itself again on the virtual display; that copy
// does the checks and saves the screenshot, which the first copy checks once more.

#include "ui/shell/CMainFrame.h"

#include "core/tab/CTwkDoc.h"
#include "ui/shell/CChildFrame.h"
#include "ui/shell/CTwkApp.h"
#include "platform/fs/app_folders.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "ui/filter/TwkSelectFilterWnd.h"
#include "ui/view/TwkDetailView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <typeinfo>
#include <string>

namespace {

namespace fs = std::filesystem;
using twk_test::PumpUntil;

// Set in the copy that runs on the virtual display: where it saves its screenshot.
constexpr const char* kShotVariable = "TWK_XVFB_SHOT";
// Set beside it when that copy shows the filter tool window instead of checking the list.
constexpr const char* kFiltersVariable = "TWK_XVFB_FILTERS";
constexpr int kFiles = 30;

// The share of pixels two images of one size have alike (each colour channel within 16).
double Alike(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull()) return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    size_t same = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (std::abs(qRed(p) - qRed(q)) <= 16 && std::abs(qGreen(p) - qGreen(q)) <= 16 && std::abs(qBlue(p) - qBlue(q)) <= 16)
                ++same;
        }
    return static_cast<double>(same) / (static_cast<double>(x.width()) * x.height());
}

size_t Colours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int row = 0; row < image.height(); ++row)
        for (int col = 0; col < image.width(); ++col) colours.insert(image.pixel(col, row));
    return colours.size();
}

// How many of the image's pixel rows hold more than the background (rows of drawn text).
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

class MainFrameOnScreen : public twk_test::TempDirTest {
protected:
    // A HOME of its own for the program started in this process.
    void UseOwnHome()
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) env_.Unset(name);
        for (const char* sub : {"home", "tmp", "log", "run"}) fs::create_directories(dir() / sub);
        fs::permissions(dir() / "run", fs::perms::owner_all);
        env_.Set("HOME", (dir() / "home").string());
        env_.Set("TMPDIR", (dir() / "tmp").string());
        env_.Set("XDG_RUNTIME_DIR", (dir() / "run").string());
    }

    // The program's start in this process, in a HOME of its own, on a folder of kFiles files.
    void RunOnScreen(const QString& shot)
    {
        UseOwnHome();
        const fs::path folder = dir() / "shown";
        fs::create_directories(folder);
        for (int i = 0; i < kFiles; ++i) std::ofstream(folder / ("file" + std::to_string(100 + i) + ".txt")) << i;

        twk::CTwkApp app;
        app.App().SetLogFolder(platform::Utf8ToUtf16((dir() / "log").string() + "/"));
        ASSERT_TRUE(app.InitInstance({folder.u16string()}));
        twk::CMainFrame* frame = twk::CMainFrame::Get();
        ASSERT_NE(frame, nullptr);
        frame->move(0, 0);
        frame->resize(1000, 700);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        twk::CChildFrame* tab = frame->ActiveChildFrame();
        ASSERT_NE(tab, nullptr);
        // The details view comes once the folder is open.
        twk::TwkDetailView* view = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&] {
                view = dynamic_cast<twk::TwkDetailView*>(tab->GetFolderView());
                return view && view->model()->rowCount() == kFiles;
            },
            std::chrono::seconds(60)))
            << (tab->GetFolderView() ? typeid(*tab->GetFolderView()).name() : "no view") << " "
            << QString::fromStdU16String(tab->GetDocument()->GetAddress()).toStdString();
        EXPECT_TRUE(PumpUntil([&] { return frame->TabContainer()->tabText(0) == QStringLiteral("shown"); }));

        // What the list draws, and what the X server shows at its place, once painting has settled.
        QWidget* list = view->viewport();
        QImage drawn, onScreen;
        const bool settled = PumpUntil(
            [&] {
                drawn = list->grab().toImage();
                const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                onScreen = screen.copy(QRect(list->mapToGlobal(QPoint(0, 0)), list->size()));
                screen.save(shot);
                return Alike(drawn, onScreen) > 0.95;
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(settled) << "alike: " << Alike(drawn, onScreen);
        // Rows of text: the list's place on the screen is not one colour, and many pixel rows of it
        // carry ink (names of the files, a row each).
        EXPECT_GT(Colours(onScreen), 4u) << "the list's place on the screen is blank";
        EXPECT_GT(InkedRows(onScreen), 40) << "too few drawn rows in the list";

        // The menu bar and the tool bars carry their commands: the bars' places on the screen hold
        // the captions and the buttons' pictures, and the File menu opened lists its entries.
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const auto placeOf = [&](QWidget* w) { return screen.copy(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())); };
        EXPECT_GT(InkedRows(placeOf(frame->menuBar())), 6) << "no captions in the menu bar";
        ASSERT_FALSE(frame->ToolBars().empty());
        const QImage tools = placeOf(frame->ToolBars().front());
        EXPECT_GT(Colours(tools), 16u) << "no pictures on the standard tool bar";
        EXPECT_GT(InkedRows(tools), 10) << "no pictures on the standard tool bar";
        QMenu* file = frame->menuBar()->actions().front()->menu();
        ASSERT_NE(file, nullptr);
        file->popup(frame->menuBar()->mapToGlobal(QPoint(0, frame->menuBar()->height())));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
        QImage menuShot;
        EXPECT_TRUE(PumpUntil(
            [&] {
                const QImage withMenu = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                menuShot = withMenu.copy(file->geometry());
                withMenu.save(QString(shot).replace(QStringLiteral(".png"), QStringLiteral("-menu.png")));
                return InkedRows(menuShot) > 20 * 8;
            },
            std::chrono::seconds(30)))
            << "the File menu shows too few entries: " << InkedRows(menuShot);
        file->hide();
        EXPECT_EQ(app.ExitInstance(), 0);
    }

    // The program's start with a filter file of the user's in its data folder; the filter tool
    // window, opened with every section open, shows the boxes of those filters on the screen.
    void RunFiltersOnScreen(const QString& shot)
    {
        UseOwnHome();
        const fs::path data = dir() / "home" / ".local" / "share" / "tarnwick software" / "Tarnwick2" / platform::Utf16ToUtf8(platform::UserName());
        fs::create_directories(data);
        std::ofstream(data / "tarnwick.filter.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<tarnwick>
<item><name>大きいファイル</name><category>サイズ</category><query>$.File.Size &gt; 1048576</query><theme></theme></item>
<item><name>空のファイル</name><category>サイズ</category><query>$.File.Size = 0</query><theme></theme></item>
<item><name>テキスト</name><category>種類</category><query>$.File.Name ILIKE "*.txt"</query><theme></theme></item>
<item><name>画像</name><category>種類</category><query>$.File.Name IREGEXP "\.(png|jpe?g)$"</query><theme></theme></item>
</tarnwick>
)";
        const fs::path folder = dir() / "shown";
        fs::create_directories(folder);

        twk::CTwkApp app;
        app.App().SetLogFolder(platform::Utf8ToUtf16((dir() / "log").string() + "/"));
        ASSERT_TRUE(app.InitInstance({folder.u16string()}));
        twk::CMainFrame* frame = twk::CMainFrame::Get();
        ASSERT_NE(frame, nullptr);
        frame->ShowFilterWindow();
        QWidget* window = frame->FilterWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto* palette = window->findChild<twk::TwkSelectFilterWnd*>();
        ASSERT_NE(palette, nullptr);
        std::vector<std::u16string> names;
        for (const auto& item : palette->List().Items()) names.push_back(item->name);
        EXPECT_EQ(names, (std::vector<std::u16string>{u"大きいファイル", u"空のファイル", u"テキスト", u"画像"}));
        QWidget* area = palette->viewport();
        QImage drawn, onScreen;
        const bool settled = PumpUntil(
            [&] {
                // The start's broadcasts reload the palette with its sections closed, as every load does.
                const auto& sections = palette->Sections();
                if (std::any_of(sections.begin(), sections.end(), [](const auto& s) { return !s.expanded; }))
                    palette->OnMenuCommand(twk::TwkSelectFilterWnd::kMenuExpandAll);
                drawn = area->grab().toImage();
                const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                onScreen = screen.copy(QRect(area->mapToGlobal(QPoint(0, 0)), area->size()));
                screen.save(shot);
                // Mostly window fill: only a screen that shows the same names is alike enough.
                return Alike(drawn, onScreen) > 0.999;
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(settled) << "alike: " << Alike(drawn, onScreen);
        // Every filter's box lies in the window and carries its drawn name.
        for (const auto& item : palette->List().Items()) {
            const QRect box = item->rect.translated(0, -palette->ScrollOffset()).intersected(QRect(QPoint(0, 0), area->size()));
            ASSERT_FALSE(box.isEmpty()) << QString::fromStdU16String(item->name).toStdString();
            EXPECT_GT(Colours(onScreen.copy(box)), 4u) << QString::fromStdU16String(item->name).toStdString();
        }
        EXPECT_EQ(app.ExitInstance(), 0);
    }

    // Runs this test again under xvfb-run with the variable set; that copy saves the screenshot.
    void RunUnderXvfb(const char* variable, const QString& shot)
    {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is missing: install xvfb and xauth (scripts/packages.txt) for the screenshot check";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(variable), shot);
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
        EXPECT_GT(Colours(image), 16u);
    }

    twk_test::ScopedEnv env_;
};

TEST_F(MainFrameOnScreen, OnAVirtualDisplayTheScreenShowsATabListingTheFolder)
{
    if (const char* shot = std::getenv(kShotVariable)) return RunOnScreen(QString::fromLocal8Bit(shot));
    const QString shot = QString::fromStdString((dir() / "shot.png").string());
    RunUnderXvfb(kShotVariable, shot);
    if (IsSkipped() || HasFatalFailure()) return;
    // The copy also saved the screen with the File menu open.
    EXPECT_FALSE(QImage(QString(shot).replace(QStringLiteral(".png"), QStringLiteral("-menu.png"))).isNull());
}

TEST_F(MainFrameOnScreen, OnAVirtualDisplayTheFilterToolWindowShowsTheSavedFilters)
{
    if (const char* shot = std::getenv(kFiltersVariable)) return RunFiltersOnScreen(QString::fromLocal8Bit(shot));
    RunUnderXvfb(kFiltersVariable, QString::fromStdString((dir() / "filters.png").string()));
}

}  // namespace
