// A tab in thumbnail view on a real X server (Xvfb, started by xvfb-run): the program starts as
// main() starts it, on a folder of generated pictures and a video, the tab is switched to the
// thumbnail view, and the screen grabbed from the X server shows each file's thumbnail: the
// pictures' as the thumbnail jobs made them, the video's from the frames the frame grabber took.
// The test runs itself again on the virtual display; that copy checks and saves the screenshot.

#include "ui/shell/CMainFrame.h"

#include "core/items/TwkXFactory.h"
#include "core/tab/CTwkDoc.h"
#include "libqz/qzObject.h"
#include "platform/text/utf.h"
#include "support/helper_process.h"
#include "support/media_util.h"
#include "support/test_util.h"
#include "ui/shell/CChildFrame.h"
#include "ui/shell/CTwkApp.h"
#include "ui/view/TwkThumbView.h"
#include "ui/view/TwkViewServer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using twk_test::PumpUntil;

constexpr const char* kShotVariable = "TWK_XVFB_THUMB_SHOT";

// The view kind the tab is switched to: the thumbnail view for every address.
class ThumbnailsFactory : public libqz::qzObjectRoot<ThumbnailsFactory, twk::TwkXViewFactory> {
public:
    static constexpr libqz::qzGuid kId{0x1E0A9B73, 0x52C4, 0x4E8D, {0xB1, 0x6A, 0x0F, 0x3C, 0x77, 0x29, 0xD4, 0x85}};
    bool SupportsAddress(const std::u16string&) override { return true; }
    const twk::TwkViewClass& GetViewClass() override { return viewClass_; }
    std::u16string GetName() override { return u"Thumbnails"; }

private:
    twk::TwkViewClass viewClass_ = platform::MakeRuntimeClass<twk::TwkThumbView>("TwkThumbView");
};

// The largest run of pixels near the colour in one row and in one column of the area: the width and
// height of a solid picture drawn there.
QSize SolidExtent(const QImage& image, const QRect& area, QColor color)
{
    const auto near = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40 && std::abs(c.blue() - color.blue()) < 40;
    };
    int wide = 0, high = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int run = 0;
        for (int x = area.left(); x <= area.right(); ++x) wide = std::max(wide, run = near(x, y) ? run + 1 : 0);
    }
    for (int x = area.left(); x <= area.right(); ++x) {
        int run = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) high = std::max(high, run = near(x, y) ? run + 1 : 0);
    }
    return QSize(wide, high);
}

class ThumbViewOnScreen : public twk_test::TempDirTest {
protected:
    void RunOnScreen(const QString& shot)
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) env_.Unset(name);
        for (const char* sub : {"home", "tmp", "log", "run"}) fs::create_directories(dir() / sub);
        fs::permissions(dir() / "run", fs::perms::owner_all);
        env_.Set("HOME", (dir() / "home").string());
        env_.Set("TMPDIR", (dir() / "tmp").string());
        env_.Set("XDG_RUNTIME_DIR", (dir() / "run").string());
        const fs::path folder = dir() / "pictures";
        fs::create_directories(folder);
        // Pictures larger and smaller than the 120-pixel thumbnail square, and a video.
        const auto picture = [&](const char* name, QSize size, QColor color) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(color);
            ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string())));
        };
        picture("a-red.jpg", QSize(400, 300), QColor(220, 0, 0));
        picture("b-blue.png", QSize(100, 80), QColor(0, 0, 220));
        const fs::path video =
            twk_test::MakeMedia("green.mp4", {"-f", "lavfi", "-i", "color=c=0x00C000:s=320x240:d=3", "-c:v", "mpeg4", "-pix_fmt", "yuv420p"});
        ASSERT_FALSE(video.empty()) << "ffmpeg is needed to make the video";
        fs::copy_file(video, folder / "c-green.mp4");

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
        ASSERT_TRUE(PumpUntil([&] { return tab->GetDocument()->GetViewServer()->GetItemCount() == 3; }, std::chrono::seconds(60)));

        // The user's choice of the thumbnail view.
        auto factory = libqz::qzAdopt(QZ_NEW(ThumbnailsFactory));
        tab->SetViewFactoryFinder([&](const std::u16string&, const std::u16string&) {
            factory->AddRef();
            return static_cast<twk::TwkXViewFactory*>(factory.get());
        });
        tab->UpdateView();
        auto* view = dynamic_cast<twk::TwkThumbView*>(tab->GetFolderView());
        ASSERT_NE(view, nullptr);

        // Each cell's thumbnail square on the screen.
        QImage screen;
        const auto square = [&](int position) {
            const QRect image = view->Cell().imageRect.translated(view->CellOrigin(position));
            return QRect(view->viewport()->mapToGlobal(image.topLeft()), image.size());
        };
        const auto shows = [&](int position, QColor color, QSize size) {
            const QSize extent = SolidExtent(screen, square(position), color);
            return std::abs(extent.width() - size.width()) <= 2 && std::abs(extent.height() - size.height()) <= 2;
        };
        const bool all = PumpUntil(
            [&] {
                screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                return shows(0, QColor(220, 0, 0), QSize(120, 90)) && shows(1, QColor(0, 0, 220), QSize(100, 80)) &&
                       shows(2, QColor(0, 192, 0), QSize(120, 90));
            },
            std::chrono::seconds(90));
        screen.save(shot);
        EXPECT_TRUE(all) << "red " << SolidExtent(screen, square(0), QColor(220, 0, 0)).width() << " blue "
                         << SolidExtent(screen, square(1), QColor(0, 0, 220)).width() << " green "
                         << SolidExtent(screen, square(2), QColor(0, 192, 0)).width();
        tab->SetViewFactoryFinder({});
        EXPECT_EQ(app.ExitInstance(), 0);
    }

    twk_test::ScopedEnv env_;
};

TEST_F(ThumbViewOnScreen, OnAVirtualDisplayATabInThumbnailViewShowsThePicturesAndTheVideo)
{
    if (!fs::exists(twk_test::BinFolder() / "stillcap")) GTEST_SKIP() << "the frame grabber is not built in this tree";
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
    child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"), QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(me->test_suite_name()), QString::fromLatin1(me->name()))});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(child.waitForFinished(240000));
    const std::string output = QString::fromLocal8Bit(child.readAll()).toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << output;
}

}  // namespace
