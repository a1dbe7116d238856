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
#include "platform/ui/ui_seam.h"
#include "ui/controls/TwkIconButton.h"
#include "ui/view/TwkMixView.h"
#include "ui/view/TwkMovieView.h"
#include "ui/view/TwkThumbView.h"
#include "ui/view/TwkViewCtrlBar.h"
#include "ui/view/TwkViewServer.h"

#include <QMenu>

#include <algorithm>
#include <typeinfo>

namespace {

namespace fs = std::filesystem;
using namespace twk;
using twk_test::PumpUntil;

// Each test gets its own tab widget with one child frame over a fresh document, and a folder large
// enough that its listing takes time. Tests drive the tab through its controller, mouse clicks and
// key strokes, then pump events until the details view shows the expected number of rows, since
// folders fill in while the event loop runs. That wait comes before anything that reads rows,
// focus or selection. Tests that need key maps, providers or view factories set them up in the
// shared system object before they open the address.
class TabEndToEnd : public twk_test::RealTabCoreTest {
protected:
    void SetUp() override
    {
        RealTabCoreTest::SetUp();
        // A thousand files and one sub folder make 1001 rows; the sub folder holds a single file,
        // so it shows 1 row. The two counts differ, so a wait cannot be met by the listing of the
        // other folder.
        big_ = dir() / "big";
        fs::create_directory(big_);
        for (int i = 0; i < 1000; ++i) std::ofstream(big_ / ("file" + std::to_string(i) + ".txt")) << i;
        fs::create_directory(big_ / "sub");
        std::ofstream(big_ / "sub" / "inner.txt") << "x";

        tabs_ = std::make_unique<QTabWidget>();
        frame_ = new CChildFrame(std::make_unique<CTwkDoc>());
        ASSERT_TRUE(frame_->OnCreateClient());
        // The tab widget becomes the frame's Qt parent here and deletes it, so frame_ is only a
        // borrowed pointer.
        tabs_->addTab(frame_, QStringLiteral("tab"));
        tabs_->resize(1000, 700);
        tabs_->show();
        ASSERT_TRUE(PumpUntil([&] { return frame_->isVisible(); }));
    }
    void TearDown() override
    {
        // Destroys the frame with its document and views while the core set up by the base fixture
        // still exists; frame_ dangles from here on.
        tabs_.reset();
        RealTabCoreTest::TearDown();
    }

    TwkDetailView* View() const { return DetailView(frame_); }
    size_t Rows() const { return RealTabCoreTest::Rows(frame_); }
    // Polls the rows of the details view for up to 20 seconds. On a timeout it records the view's
    // count beside the server's, which tells a listing that never arrived from one the view did
    // not show. The recorded failure does not end the test, so callers that cannot go on wrap the
    // call in ASSERT_TRUE.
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
    // Going back moves within the history without reordering or trimming it: the sub folder,
    // opened last, stays in front of the big one.
    EXPECT_EQ(controller.GetHistory(), (std::vector<std::u16string>{Address(big_ / "sub"), Address(big_)}));
}

TEST_F(TabEndToEnd, AFileMadeByAnotherProcessAppears)
{
    TwkController& controller = frame_->GetDocument()->GetController();
    ASSERT_TRUE(controller.SetAddress(Address(big_)));
    // The full listing must be in before the file is made; otherwise the first listing could pick
    // it up and no change notice would be tested.
    ASSERT_TRUE(WaitForRows(1001));
    auto* fsFolder = dynamic_cast<TwkFsFolder*>(frame_->GetDocument()->GetFolder().get());
    // A folder of another class gives a null cast and counts as not following, so the test is
    // skipped rather than failed.
    const bool following = fsFolder && fsFolder->IsChangeNotifyEnabled();
    if (!following) GTEST_SKIP() << "the file-system folder does not register for changes in its tab";

    // execute blocks until touch has ended and returns its exit code, so the file exists before
    // the wait for 1001 + 1 rows begins.
    ASSERT_EQ(QProcess::execute(QStringLiteral("touch"), {QString::fromStdString((big_ / "made-outside.txt").string())}), 0);
    EXPECT_TRUE(WaitForRows(1002));
}

// The view key map shipped beside the program binds only names that a details view registers, so
// a typing slip in it cannot leave a key dead.
TEST_F(TabEndToEnd, TheShippedViewKeysNameLiveCommands)
{
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick.view.keymap.xml");
    ASSERT_TRUE(sys_.viewKeyMap.Load(shipped.toStdU16String()));
    // With an empty map the loop below would pass without checking a single name.
    ASSERT_FALSE(sys_.viewKeyMap.Bindings().empty());

    ASSERT_TRUE(frame_->GetDocument()->GetController().SetAddress(Address(big_ / "sub")));
    // The names are looked up in the view server's command map, so the details view has to be up
    // first.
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
    // Item views take mouse events on their viewport, and visualRect is in viewport coordinates,
    // so the click lands in the middle of the first row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    // Emptied after the click and before the stroke, so the URL found below can only come from the
    // copy.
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
            // The check precedes the click, so a click counts only if row 0 is still current at
            // the next poll, after events have run. With no current item the row is -1 and the
            // clicking goes on.
            if (view->currentIndex().row() == 0) return true;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
            return false;
        },
        std::chrono::seconds(10)));
    // The click left the anchor on row 0, so two steps down with Shift select rows 0, 1 and 2 and
    // leave the focus on row 2. The plain keys after that move the focus to 3, to the last row 5
    // and back to 0.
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

// The control bar's view switch: the tab goes from the details view to the thumbnails, the cards and
// the movie cards and back, on the same folder and with the same items selected.
TEST_F(TabEndToEnd, SwitchingTheViewKeepsTheFolderAndTheSelection)
{
    RegisterPictureViewFactories();
    // Ended and started again after the registration, so that the factory server takes up the
    // newly registered picture views.
    sys_.viewFactories.Term();
    sys_.viewFactories.Init();
    const fs::path folder = dir() / "pictures";
    fs::create_directory(folder);
    // The files hold just their own names as text, not image data: the test is about items and
    // selection, not about what is drawn.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) std::ofstream(folder / name) << name;
    RegisterInfoProviders();
    ASSERT_TRUE(sys_.InitItemInfoProviders());
    ASSERT_TRUE(sys_.columnProviders.Init());
    UseQueryRoadAndNameColumn();
    ASSERT_TRUE(frame_->GetDocument()->GetController().SetAddress(Address(folder)));
    ASSERT_TRUE(WaitForRows(5));
    TwkViewServer* server = frame_->GetViewServer();
    // Ids are taken by position further down, so sorting must have settled; a late re-sort would
    // put other files at positions 1 and 3.
    ASSERT_TRUE(PumpUntil([&] { return !server->HasPendingItem() && server->GetPendingSortItemCount() == 0 && !server->IsResorting(); }));
    QCoreApplication::processEvents();
    TwkDetailView* details = View();
    // Select adds to the selection without clearing it, and Rows covers every column, which
    // selectedRows requires before it counts a row.
    details->selectionModel()->select(details->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    details->selectionModel()->select(details->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(details->selectionModel()->selectedRows().size(), 2);
    const std::u16string address = frame_->GetDocument()->GetAddress();
    // Ids identify the items across views, where row numbers belong to the details view's model.
    const uint32_t first = server->GetItemId(1), second = server->GetItemId(3);

    QString wanted;
    // Answers the menu in place of a user by picking the action whose text equals wanted, or
    // nothing if there is none. It holds wanted by reference and reads it when the menu opens, so
    // switchTo sets the name before it clicks.
    platform::ui::SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* action : menu.actions())
            if (action->text() == wanted) return action;
        return nullptr;
    });
    const auto switchTo = [&](const char16_t* name) {
        wanted = QString::fromStdU16String(name);
        QTest::mouseClick(frame_->GetCtrlBar()->Button(TwkViewCtrlBar::kCmdViewKind), Qt::LeftButton, {}, QPoint(5, 5));
    };
    const struct {
        const char16_t* name;
        const std::type_info& viewClass;
    } kinds[] = {{u"Thumbnails", typeid(TwkThumbView)}, {u"Mix", typeid(TwkMixView)}, {u"Movie", typeid(TwkMovieView)}};
    // The views follow one another directly, so the selection is also handed from one picture view
    // to the next. Nothing is pumped after the click: the new view, the five items and the
    // selection must be there once it returns.
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.viewClass.name());
        switchTo(kind.name);
        auto* view = dynamic_cast<TwkPictureView*>(frame_->GetFolderView());
        ASSERT_NE(view, nullptr);
        // The cast accepts any picture view; typeid demands the exact class.
        EXPECT_TRUE(typeid(*view) == kind.viewClass);
        EXPECT_EQ(frame_->GetDocument()->GetAddress(), address);
        ASSERT_EQ(server->GetItemCount(), 5u);
        std::vector<uint32_t> selected;
        view->Helper().GetSelectedIds(selected);
        EXPECT_EQ(selected, (std::vector<uint32_t>{first, second}));
        // The view's commands are the tab's now.
        EXPECT_TRUE(server->commandMap.Find(u"select-all-items"));
    }
    switchTo(u"Details");
    // Fetched again because the details view from before the switches has been replaced.
    details = View();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(frame_->GetDocument()->GetAddress(), address);
    const QModelIndexList rows = details->selectionModel()->selectedRows();
    std::vector<int> numbers;
    for (const QModelIndex& row : rows) numbers.push_back(row.row());
    // selectedRows promises no order, so the numbers are sorted before the comparison.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int>{1, 3}));
    // The runner refers to local variables of this test, so it is removed before they go out of
    // scope.
    platform::ui::SetMenuRunner({});
    // Creators are registered statically and would outlast this test, so the picture kinds are
    // emptied for the tests that follow.
    for (TwkViewFactoryKind kind : {TwkViewFactoryKind::Thumb, TwkViewFactoryKind::Mix, TwkViewFactoryKind::Movie,
                                    TwkViewFactoryKind::SmileVideo})
        TwkViewFactoryServer::RegisterCreator(kind, {});
}

}  // namespace
