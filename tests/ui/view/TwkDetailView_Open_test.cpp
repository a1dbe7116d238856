// The details view on a real folder hands its mouse and external-program input to the view
// helper: a double click executes the row's item, a right click on a row shows the context menu
// of the selection, and TwkMsgExecExternalProgram runs the named program on the selection.

#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "info/provider/TwkStandardColumnProvider.h"
#include "platform/ui/shell_open.h"
#include "platform/window/window.h"
#include "support/argv_recorder.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkColumnSetServer.h"
#include "core/settings/TwkExternalProgramServer.h"
#include "core/sys/TwkThemeServer.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/sys/TwkUtil_Item.h"
#include "ui/view/TwkDetailView.h"
#include "ui/view/fs_tab_fixture.h"

namespace {

namespace fs = std::filesystem;
using twk::TwkDetailView;

void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
{
    // Qt reports the buttons still held after the event, so a release carries none, while a press
    // or double click includes its own button.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, {});
    // Delivery is synchronous: the handlers have run when this returns, so tests can check results
    // at once.
    QApplication::sendEvent(widget, &event);
}

class DetailViewOpenTest : public twk_test::FsTabTest {
protected:
    void SetUp() override
    {
        FsTabTest::SetUp();
        twk::TwkStandardColumnProvider* provider = twk::TwkStandardColumnProvider::Make();
        sys.columnProviders.AddProvider(provider);
        provider->Release();
        sys.themes = std::make_unique<twk::TwkThemeServer>(sys.Folders());
        auto set = std::make_shared<twk::TwkColumnSet>();
        // Must equal the columnset value configured below, which ties this set to "fs" addresses.
        set->name = u"names";
        set->columns = u"File.Name";
        sys.columnSets.Append(set);
        twk::util::SetConfigInt(u"twk.detail.view.columnset.map.count", 1);
        twk::util::SetConfigString(u"twk.detail.view.columnset.map.0.scheme", u"fs");
        twk::util::SetConfigString(u"twk.detail.view.columnset.map.0.columnset", u"names");
        // Stands in for the desktop's opener and captures the fixture, so TearDown has to remove
        // it before the fixture is destroyed.
        platform::shell::SetItemOpener([this](const std::string& target, const std::string& dir) {
            opened.emplace_back(target, dir);
            return true;
        });
        // Answers Yes at once; a real modal box would block the test.
        platform::ui::SetMessageBoxRunner([](QWidget*, const QString&, const QString&, UINT) { return IDYES; });

        tab = root / "tab";
        fs::create_directories(tab / "sub");
        std::ofstream(tab / "a.txt") << "a";
        // The 2 stands for the entries just created, "sub" and "a.txt".
        Open(tab, 2);
        view = std::make_unique<TwkDetailView>();
        view->SetDocument(&document);
        view->resize(500, 300);
        view->show();
        view->OnInitialUpdate();
        // The listing arrives while events are pumped. RowPoint needs both rows, and a failure
        // here makes the test framework skip the test body.
        ASSERT_TRUE(twk_test::PumpUntil([&] { return view->ItemIds().size() == 2; }));
    }
    void TearDown() override
    {
        // The view works on the fixture's document, so it has to go before the base class tears
        // that down.
        view.reset();
        platform::shell::SetItemOpener({});
        platform::ui::SetMessageBoxRunner({});
        // The external program test installs a pointer to a local list, which no longer exists at
        // this point.
        twk::TwkViewHelper::SetExternalPrograms(nullptr);
        FsTabTest::TearDown();
    }
    // An item's position in ItemIds is also its row in the model. The result is in viewport
    // coordinates, which is why events go to the viewport and not to the view.
    QPoint RowPoint(const std::u16string& name)
    {
        const auto& ids = view->ItemIds();
        const auto it = std::find(ids.begin(), ids.end(), Id(name));
        // A fatal assertion is not possible in a function that returns a value, so a missing name
        // is reported and the lookup goes on with a row past the end.
        EXPECT_NE(it, ids.end());
        return view->visualRect(view->ListModel().index(static_cast<int>(it - ids.begin()), 0)).center();
    }
    void ClickRow(const std::u16string& name)
    {
        SendMouse(view->viewport(), QEvent::MouseButtonPress, RowPoint(name));
        SendMouse(view->viewport(), QEvent::MouseButtonRelease, RowPoint(name));
    }

    fs::path tab;
    std::unique_ptr<TwkDetailView> view;
    std::vector<std::pair<std::string, std::string>> opened;
};

TEST_F(DetailViewOpenTest, DoubleClickExecutesTheRowsItem)
{
    ClickRow(u"a.txt");
    // Completes the sequence Qt delivers for a double click: press, release, double click,
    // release.
    SendMouse(view->viewport(), QEvent::MouseButtonDblClick, RowPoint(u"a.txt"));
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, RowPoint(u"a.txt"));
    // The opener receives the file's full path and, as its directory, the folder shown in the tab.
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{(tab / "a.txt").string(), tab.string()}}));

    ClickRow(u"sub");
    SendMouse(view->viewport(), QEvent::MouseButtonDblClick, RowPoint(u"sub"));
    twk::TwkXItem* sub = folder->GetItemById(Id(u"sub"));
    EXPECT_EQ(document.GetController().GetPendingAddress(), twk::util::QueryInfoString(sub, u"Private.Address"));
    // Gives back the reference obtained from GetItemById.
    sub->Release();
    EXPECT_EQ(opened.size(), 1u) << "a folder is browsed into, not opened";
}

TEST_F(DetailViewOpenTest, RightClickOnARowShowsTheContextMenuOfTheSelection)
{
    std::vector<QString> firstEntries;
    // Replaces the modal menu: it notes the first entry and returns it as the user's choice, so
    // each menu shown also runs that command. An empty menu yields a null action.
    platform::ui::SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        firstEntries.push_back(menu.actions().value(0) ? menu.actions()[0]->text() : QString());
        return menu.actions().value(0);  // "新しいタブで開く"
    });
    // A right click (press and release) on a row.
    SendMouse(view->viewport(), QEvent::MouseButtonPress, RowPoint(u"sub"), Qt::RightButton);
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, RowPoint(u"sub"), Qt::RightButton);
    ASSERT_EQ(firstEntries, std::vector<QString>{QStringLiteral(u"新しいタブで開く")});
    ASSERT_EQ(tabs.opened.size(), 1u) << "the selected folder opened in a new tab";

    // The desktop's own context event of that click adds no second menu; off the rows nothing.
    QContextMenuEvent onRow(QContextMenuEvent::Mouse, RowPoint(u"sub"), view->viewport()->mapToGlobal(RowPoint(u"sub")));
    QApplication::sendEvent(view->viewport(), &onRow);
    // Two rows do not reach this far down a view 300 pixels high, so the point lies on empty
    // space.
    const QPoint below(10, view->viewport()->height() - 5);
    SendMouse(view->viewport(), QEvent::MouseButtonPress, below, Qt::RightButton);
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, below, Qt::RightButton);
    EXPECT_EQ(firstEntries.size(), 1u);

    // The menu key shows the menu of the selection.
    const auto& ids = view->ItemIds();
    const int fileRow = static_cast<int>(std::find(ids.begin(), ids.end(), Id(u"a.txt")) - ids.begin());
    // Replaces the earlier selection of "sub", so the menu opened by the key must work on the
    // file.
    view->selectionModel()->select(view->ListModel().index(fileRow, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), view->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view->viewport(), &key);
    EXPECT_EQ(firstEntries.size(), 2u);
    // The runner chose the first entry again, so an unchanged count shows that the file's menu
    // does not begin with the new-tab command.
    EXPECT_EQ(tabs.opened.size(), 1u) << "a file is no tab";
}

TEST_F(DetailViewOpenTest, ExternalProgramMessageRunsTheNamedProgramOnTheSelection)
{
    twk_test::ArgvRecorder recorder(root);
    auto* program = new twk::TwkExternalProgram;
    program->path = platform::Utf8ToUtf16(recorder.Script().string());
    program->args = u"@MF";
    program->workdir = platform::Utf8ToUtf16(tab.string());
    // The shared pointer takes over the program; the raw pointer stays usable for reading identity
    // as long as this list lives.
    const twk::TwkViewHelper::ExternalProgramList programs{libqz::qzSharedPtr<twk::TwkExternalProgram>(program)};
    twk::TwkViewHelper::SetExternalPrograms(&programs);

    ClickRow(u"a.txt");
    // No program in the list is meant by 12345, so the message must return 0 and start nothing.
    EXPECT_EQ(platform::SendMessage(view->GetSafeHwnd(), twk::TwkMsgExecExternalProgram, 0, 12345), 0) << "not a record";
    // The message names the program by its identity value, not by its position in the list.
    EXPECT_EQ(platform::SendMessage(view->GetSafeHwnd(), twk::TwkMsgExecExternalProgram, 0,
                                    static_cast<LPARAM>(program->identity)),
              1);
    // The script runs as a process of its own, so its record has to be waited for and may be
    // absent.
    const auto argv = recorder.Wait();
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, (std::vector<std::string>{tab.string(), (tab / "a.txt").string()}));
}

}  // namespace
