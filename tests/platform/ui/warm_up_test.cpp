#include "platform/ui/warm_up.h"
#include "libqz_ui/qzUiHelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDockWidget>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QProcess>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

constexpr const char* kChildVariable = "TWK_WARM_UP_CHILD";

// The fonts, image plug-ins and MIME types are readied once per process, so the race with a window being
// built is only met in a fresh one: the test runs itself again as a child.
TEST(WarmUpTest, AWindowBuiltBesideItInAFreshProcess)
{
    if (std::getenv(kChildVariable)) {
        // The font configuration's reading goes first, as in the program; a second one started while
        // it runs joins it instead of reading again.
        const platform::ui::FontConfigWarmUp fontConfig;
        const platform::ui::FontConfigWarmUp again;
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        {
            // The theme is chosen before the warm-up reads it, as the program does.
            const bool adwaita = QDir(QStringLiteral("/usr/share/icons/Adwaita")).exists();
            if (adwaita) {
                QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
                QIcon::setThemeName(QStringLiteral("Adwaita"));
            }
            libqz::qzRegisterFontSubstitutions();
            const QFont face(QString::fromStdU16String(u"ＭＳ Ｐゴシック"), 9);
            platform::ui::WarmUp warmUp;
            // This thread's own engines are readied while the warm-up's threads run, as the
            // program does beside its system's start.
            platform::ui::PrepareText({{QGuiApplication::font(), QStringLiteral("ファイル(&F)ライブラリ")}, {face, QStringLiteral("新規クリア")}});
            warmUp.WaitForIcons();
            if (adwaita) {
                EXPECT_FALSE(QIcon::fromTheme(QStringLiteral("folder")).isNull());
                EXPECT_FALSE(QIcon::fromTheme(QStringLiteral("folder")).pixmap(16, 16).isNull());
            }
            // What a main window asks for while the threads work: style images (the menu bar's),
            // text sizes in a Latin and a Japanese caption, a MIME type's icon name, and an
            // image read.
            EXPECT_EQ(QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).iconName(),
                      QStringLiteral("inode-directory"));
            QMainWindow window;
            window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
            window.addToolBar(QStringLiteral("標準"));
            window.statusBar()->showMessage(QStringLiteral("ready"));
            auto* left = new QDockWidget(QStringLiteral("ライブラリ"), &window);
            auto* right = new QDockWidget(QStringLiteral("フォルダ"), &window);
            window.addDockWidget(Qt::LeftDockWidgetArea, left);
            window.addDockWidget(Qt::LeftDockWidgetArea, right);
            window.tabifyDockWidget(left, right);
            window.show();
            EXPECT_FALSE(window.style()->standardIcon(QStyle::SP_DirIcon).isNull());
            EXPECT_GT(QFontMetrics(window.font()).horizontalAdvance(QStringLiteral("ウィンドウ")), 0);
            EXPECT_GT(QFontMetrics(face).horizontalAdvance(QStringLiteral("新規クリア")), 0);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            EXPECT_TRUE(picture.save(&buffer, "PNG"));
        }
        EXPECT_FALSE(QFontDatabase::families().isEmpty());
        platform::ui::FontConfigWarmUp::Wait();  // long done: returns at once
        QBuffer in(&png);
        QImageReader reader(&in, "png");
        const QImage read = reader.read();
        EXPECT_EQ(read.size(), picture.size()) << reader.errorString().toStdString();
        EXPECT_EQ(read.pixel(1, 1), picture.pixel(1, 1));
        return;
    }
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WarmUpTest.*")});
        ASSERT_TRUE(child.waitForFinished(120000)) << "run " << run;
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    }
}

}  // namespace
