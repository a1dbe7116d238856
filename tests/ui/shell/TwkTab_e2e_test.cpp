// One tab end to end on a real folder: the file-system folder kind, the task manager, the view
// server, the details view and the tab's frame, under the offscreen platform.

#include "real_tab_core.h"
#include "ui/shell/CChildFrame.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>
#include <QtTest/QTest>
#include <QProcess>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "folder/fs/TwkFsFolder.h"
#include "core/tab/CTwkDoc.h"
#include "info/provider/TwkInfoProviders.h"
#include "platform/ui/key_router.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/settings/TwkKeyMap.h"

namespace {

namespace fs = std::filesystem;
using namespace twk;
using twk_test::PumpUntil;

class TabEndToEnd : public twk_test::RealTabCoreTest {
protected:
    void SetUp() override
    {
        RealTabCoreTest::SetUp();
        big_ = dir() / "big";
        fs::create_directory(big_);
        for (int i = 0; i < 1000; ++i) std::ofstream(big_ / ("file" + std::to_string(i) + ".txt")) << i;
        fs::create_directory(big_ / "sub");
        std::ofstream(big_ / "sub" / "inner.txt") << "x";

        tabs_ = std::make_unique<QTabWidget>();
        frame_ = new CChildFrame(std::make_unique<CTwkDoc>());
        ASSERT_TRUE(frame_->OnCreateClient());
        tabs_->addTab(frame_, QStringLiteral("tab"));
        tabs_->resize(1000, 700);
        tabs_->show();
        ASSERT_TRUE(PumpUntil([&] { return frame_->isVisible(); }));
    }
    void TearDown() override
    {
        tabs_.reset();
        RealTabCoreTest::TearDown();
    }

    TwkDetailView* View() const { return DetailView(frame_); }
    size_t Rows() const { return RealTabCoreTest::Rows(frame_); }
    bool WaitForRows(size_t rows)
    {
        const bool ok = PumpUntil([&] { return Rows() == rows; }, std::chrono::seconds(20));
        const std::u16string address = frame_->GetDocument()->GetAddress();
        if (!ok)
            ADD_FAILURE() << "rows " << Rows() << ", details view " << (View() != nullptr) << ", server "
                          << frame_->GetViewServer()->GetItemCount() << ", address "
                          << std::string(address.begin(), address.end());
        return ok;
    }

    fs::path big_;
    std::unique_ptr<QTabWidget> tabs_;
    CChildFrame* frame_ = nullptr;
};

TEST_F(TabEndToEnd, AFolderOfAThousandFilesComesBackAfterASubFolder)
{
    TwkController& controller = frame_->GetDocument()->GetController();
    ASSERT_TRUE(controller.SetAddress(Address(big_)));
    ASSERT_TRUE(WaitForRows(1001));
    EXPECT_EQ(frame_->GetDocument()->GetTitle(), u"big");
    EXPECT_EQ(frame_->GetFrameIconIndex(), 82);

    ASSERT_TRUE(controller.SetAddress(Address(big_ / "sub")));
    ASSERT_TRUE(WaitForRows(1));
    controller.GoBack();
    EXPECT_TRUE(WaitForRows(1001));
    EXPECT_EQ(frame_->GetDocument()->GetAddress(), Address(big_));
    EXPECT_EQ(controller.GetHistory(), (std::vector<std::u16string>{Address(big_ / "sub"), Address(big_)}));
}

TEST_F(TabEndToEnd, AFileMadeByAnotherProcessAppears)
{
    TwkController& controller = frame_->GetDocument()->GetController();
    ASSERT_TRUE(controller.SetAddress(Address(big_)));
    ASSERT_TRUE(WaitForRows(1001));
    auto* fsFolder = dynamic_cast<TwkFsFolder*>(frame_->GetDocument()->GetFolder().get());
    const bool following = fsFolder && fsFolder->IsChangeNotifyEnabled();
    if (!following) GTEST_SKIP() << "the file-system folder does not register for changes in its tab";

    ASSERT_EQ(QProcess::execute(QStringLiteral("touch"), {QString::fromStdString((big_ / "made-outside.txt").string())}), 0);
    EXPECT_TRUE(WaitForRows(1002));
}

// The view key map shipped beside the program binds only names that a details view registers, so
// a typing slip in it cannot leave a key dead.
TEST_F(TabEndToEnd, TheShippedViewKeysNameLiveCommands)
{
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick.view.keymap.xml");
    ASSERT_TRUE(sys_.viewKeyMap.Load(shipped.toStdU16String()));
    ASSERT_FALSE(sys_.viewKeyMap.Bindings().empty());

    ASSERT_TRUE(frame_->GetDocument()->GetController().SetAddress(Address(big_ / "sub")));
    ASSERT_TRUE(WaitForRows(1));
    for (const auto& [command, keys] : sys_.viewKeyMap.Bindings())
        EXPECT_TRUE(frame_->GetViewServer()->commandMap.Find(command)) << QString::fromStdU16String(command).toStdString();
}

// A bound stroke works end to end, as at run time with the program's providers and query road:
// Ctrl+C on a selected file puts it on the clipboard.
TEST_F(TabEndToEnd, CtrlCOfTheShippedKeysCopiesTheSelectedFile)
{
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick.view.keymap.xml");
    ASSERT_TRUE(sys_.viewKeyMap.Load(shipped.toStdU16String()));
    RegisterInfoProviders();
    ASSERT_TRUE(sys_.InitItemInfoProviders());
    ASSERT_TRUE(sys_.columnProviders.Init());
    UseQueryRoadAndNameColumn();
    ASSERT_TRUE(frame_->GetDocument()->GetController().SetAddress(Address(big_ / "sub")));
    ASSERT_TRUE(WaitForRows(1));

    platform::ui::KeyRouter::Install();
    TwkDetailView* view = View();
    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(fs::path(data->urls().front().toLocalFile().toStdString()), big_ / "sub" / "inner.txt");
}

// The arrow keys of the shipped map move the focus, and with Shift they select as they go.
TEST_F(TabEndToEnd, ShiftDownOfTheShippedKeysSelectsAsTheFocusMoves)
{
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick.view.keymap.xml");
    ASSERT_TRUE(sys_.viewKeyMap.Load(shipped.toStdU16String()));
    const fs::path folder = dir() / "keys";
    fs::create_directory(folder);
    for (int i = 0; i < 6; ++i) std::ofstream(folder / ("k" + std::to_string(i) + ".txt")) << i;
    RegisterInfoProviders();
    ASSERT_TRUE(sys_.InitItemInfoProviders());
    ASSERT_TRUE(sys_.columnProviders.Init());
    UseQueryRoadAndNameColumn();
    ASSERT_TRUE(frame_->GetDocument()->GetController().SetAddress(Address(folder)));
    ASSERT_TRUE(WaitForRows(6));

    platform::ui::KeyRouter::Install();
    TwkDetailView* view = View();
    view->setFocus();
    // The list may still be replaced once by its sorted form: click until the focus stays.
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (view->currentIndex().row() == 0) return true;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
            return false;
        },
        std::chrono::seconds(10)));
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 3);
    EXPECT_EQ(view->currentIndex().row(), 2);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), 3);
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(view->currentIndex().row(), 5);
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->currentIndex().row(), 0);
}

}  // namespace
