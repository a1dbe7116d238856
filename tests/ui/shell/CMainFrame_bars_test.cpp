// The main window's command bars (one at a time, their keys, buttons and events), the window-
// manager dialog, the filter tool window, the keys of an empty tab area and the menu signal.

#include "ui/shell/CMainFrame.h"

#include "folder/fs/TwkFsFactories.h"
#include "libqz/qzKeySequence.h"
#include "core/tab/CTwkDoc.h"
#include "ui/shell/CChildFrame.h"
#include "ui/shell/TwkCommandBars.h"
#include "ui/shell/TwkWindowManagerDlg.h"
#include "platform/ui/key_router.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/window.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkCommandMap.h"
#include "core/settings/TwkKeyHandler.h"
#include "core/settings/TwkKeyMap.h"
#include "core/items/TwkModuleServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "ui/viewer/TwkTextViewer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace twk;
using twk_test::PumpUntil;

// State shared between the bars and the tabs: 1 while a bar's edit has the focus, 0 otherwise. A
// tab's frame reads the same key and offers its folder view no keys while it is 1, so a bar that
// left it set would cut the view off from the keyboard.
constexpr const char16_t* kFocusKey = u"twk.cmdbar.input.focus";

// The file-system folder kind in the registry for one test.
class FolderKinds {
public:
    explicit FolderKinds(TwkSys& sys) : sys_(sys)
    {
        // The kind is registered before Init, and the destructor ends what Init began. The object
        // holds only a reference, so it must go before the TwkSys it was given; as a local of a
        // test body it does.
        RegisterFsFolderKind();
        sys_.folderFactories.Init();
    }
    ~FolderKinds() { sys_.folderFactories.Term(); }

private:
    TwkSys& sys_;
};

class MainFrameBarsTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AttachCore(&sys_, &state_);
        // Made after AttachCore, because the window uses the settings and state from its
        // construction on.
        frame_ = std::make_unique<CMainFrame>();
        frame_->resize(900, 600);
    }
    void TearDown() override
    {
        // The window goes first, while the core it uses is still attached.
        frame_.reset();
        // The runners are shared by the whole program and the tests' lambdas refer to locals of a
        // test body, so none may stay behind for the next test.
        platform::ui::SetMenuRunner({});
        platform::ui::SetDialogRunner({});
        AttachKeyHandler(nullptr);
        AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
    }

    // Shown and active, so focus moves as the user sees it.
    void ShowActive()
    {
        frame_->show();
        frame_->activateWindow();
        // A failed ASSERT in a helper only leaves the helper; the test that called it runs on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    }

    // Notes every event of the command-bar signal, with what the shown bar held at that moment.
    struct Heard {
        uint32_t code;
        TwkSearchBarValues search;
        TwkInputBarValues input;
    };
    void Listen(const void* owner, std::vector<Heard>& heard)
    {
        // The owner is only an address that serves as the key for disconnecting, which is why the
        // tests pass plain ints. The vector is held by reference and has to live as long as the
        // connection.
        frame_->ConnectCmdBarEvent(owner, [this, &heard](uint32_t code) {
            // The values are copied at the moment of the event, since a later event or the next
            // bar changes what the window answers. This is how a test can still see the text of a
            // bar that has closed.
            heard.push_back({code, frame_->CurrentSearchBar(), frame_->CurrentInputBar()});
        });
    }
    static std::vector<uint32_t> Codes(const std::vector<Heard>& heard)
    {
        std::vector<uint32_t> codes;
        for (const Heard& h : heard) codes.push_back(h.code);
        return codes;
    }
    // A command posted to the main window by another part of the program.
    void Command(int id, int notification = 0)
    {
        // WM_COMMAND carries the id in the low 16 bits and the notification in the high 16: a
        // notification of 0x0300 becomes 0x03000000 before the id is joined in.
        platform::SendMessage(frame_->Handle(), WM_COMMAND, static_cast<WPARAM>((notification << 16) | id), 0);
    }
    // A real click on a button of the shown bar.
    void Click(int id)
    {
        // The bars name each control by its id in decimal, so the id is all that is needed to find
        // one. Without a bar the pointer stays null and the assertion below reports the id.
        auto* button = frame_->CommandBar() ? frame_->CommandBar()->findChild<QAbstractButton*>(QString::number(id)) : nullptr;
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Null while no bar is shown, and different after each new bar, so a pointer from here must
    // not be kept across a change of bars.
    QLineEdit* Edit() const { return frame_->CommandBar() ? frame_->CommandBar()->Edit() : nullptr; }
    // A bar's Close posts its request; the frame answers it from the event loop.
    bool BarGone()
    {
        return PumpUntil([&] { return frame_->CommandBar() == nullptr; });
    }

    TwkSys sys_;
    TwkPropertyMap state_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(MainFrameBarsTest, ShowingABarHidesTheShownOneItsReceiversHearClosedAndAreDropped)
{
    frame_->show();
    frame_->ShowQSearchCmdBar();
    // A QPointer turns null when its widget is destroyed, which is how the test later sees that
    // the replaced bar is really gone and not just hidden.
    QPointer<TwkCommandBar> quick = frame_->CommandBar();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->objectName(), QStringLiteral("469"));
    EXPECT_EQ(frame_->CurrentSearchBar().kind, TwkSearchBarValues::kQuick);
    // Above the tab area.
    QWidget* tabArea = frame_->findChild<QWidget*>(QStringLiteral("MdiClient"));
    ASSERT_TRUE(PumpUntil([&] { return quick->isVisible() && quick->geometry().bottom() < tabArea->geometry().top(); }));

    std::vector<Heard> first, second;
    int a = 0, b = 0;
    Listen(&a, first);
    // Set by hand, so the check below shows that hiding a bar clears the state even when its edit
    // never had the focus.
    util::SetStateInt(kFocusKey, 1);
    frame_->ShowISearchCmdBar();
    EXPECT_EQ(Codes(first), std::vector<uint32_t>{kCmdBarClosed});
    EXPECT_EQ(util::GetStateInt(kFocusKey), 0);
    ASSERT_NE(frame_->CommandBar(), nullptr);
    EXPECT_EQ(frame_->CommandBar()->objectName(), QStringLiteral("468"));
    EXPECT_EQ(frame_->CurrentSearchBar().kind, TwkSearchBarValues::kIncremental);
    EXPECT_TRUE(PumpUntil([&] {
        // Widgets given to deleteLater go only when their deferred delete is delivered, and an
        // ordinary pump from outside an event loop may leave it waiting, so it is asked for by
        // name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return quick.isNull();
    }));

    // The dropped receiver hears nothing of the next bar; a new one does, until its owner leaves.
    Listen(&b, second);
    QTest::keyClick(Edit(), Qt::Key_A);  // the edit's change
    // Only the owner's address is needed to leave. The B typed next reaches nobody, so the second
    // list stays at the one event from A.
    frame_->DisconnectCmdBarEvent(&b);
    QTest::keyClick(Edit(), Qt::Key_B);
    EXPECT_EQ(Codes(first), std::vector<uint32_t>{kCmdBarClosed});
    EXPECT_EQ(Codes(second), std::vector<uint32_t>{kCmdBarIncrementalChanged});

    // A receiver that shows the next bar while it hears an event does not upset the signal.
    int c = 0;
    std::vector<uint32_t> third;
    // The code is noted before the next bar is shown, because showing it closes the present bar
    // and calls this same receiver again from inside its own call. The list therefore reads
    // find-next, then closed.
    frame_->ConnectCmdBarEvent(&c, [&](uint32_t code) {
        third.push_back(code);
        if (code == kCmdBarFindNext) frame_->ShowInputCmdBar();
    });
    // The shown bar is the incremental one, so this also proves that both search bars answer to
    // the same find-next id.
    Command(TwkQSearchCmdBar::kFindNextId);
    EXPECT_EQ(third, (std::vector<uint32_t>{kCmdBarFindNext, kCmdBarClosed}));
    EXPECT_TRUE(frame_->CurrentInputBar().shown);
    frame_->HideCommandBar();
    EXPECT_EQ(frame_->CommandBar(), nullptr);
}

TEST_F(MainFrameBarsTest, WithoutABarItsControlsCommandsAndSettersDoNothing)
{
    std::vector<Heard> heard;
    int a = 0;
    Listen(&a, heard);
    for (int id : {TwkQSearchCmdBar::kSearchId, TwkQSearchCmdBar::kFindNextId, TwkQSearchCmdBar::kSettingsId,
                   TwkISearchCmdBar::kSettingsId})
        Command(id);
    // The edit's id with a notification, as a change of its text would send it; with no bar there
    // is no edit behind it and nothing is signalled.
    Command(TwkISearchCmdBar::kEditId, 0x0300);
    frame_->SetSearchBarStatus(u"x");
    frame_->SetInputBarLabel(u"mask");
    frame_->SetInputBarTag(3);
    platform::SendMessage(frame_->Handle(), TwkMsgCloseCmdBar, 0, 0);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(frame_->CurrentSearchBar().kind, TwkSearchBarValues::kNone);
    EXPECT_FALSE(frame_->CurrentInputBar().shown);

    // The input bar is no search bar, and a search bar no input bar.
    frame_->ShowInputCmdBar();
    EXPECT_EQ(frame_->CurrentSearchBar().kind, TwkSearchBarValues::kNone);
    frame_->ShowQSearchCmdBar();
    EXPECT_FALSE(frame_->CurrentInputBar().shown);
}

TEST_F(MainFrameBarsTest, QuickSearchBarSearchesOnEnterAndItsButtonFindsNextOnF3AndKeepsItsTextOnEscape)
{
    ShowActive();
    frame_->ShowQSearchCmdBar();
    std::vector<Heard> heard;
    int a = 0;
    Listen(&a, heard);
    QLineEdit* edit = Edit();
    // The focus arrives through the event loop, so the state in the next check is read only once
    // the edit has it.
    ASSERT_TRUE(PumpUntil([&] { return edit->hasFocus(); }));
    EXPECT_EQ(util::GetStateInt(kFocusKey), 1);  // the tab leaves the keys to the bar

    QTest::keyClicks(edit, QStringLiteral("abc"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_F3);
    edit->setText(QStringLiteral("abd"));
    Click(TwkQSearchCmdBar::kSearchId);
    Click(TwkQSearchCmdBar::kFindNextId);
    // Typing abc added no event, so this bar signals only on Enter, F3 and its two buttons.
    ASSERT_EQ(Codes(heard), (std::vector<uint32_t>{kCmdBarQuickSearch, kCmdBarFindNext, kCmdBarQuickSearch, kCmdBarFindNext}));
    EXPECT_EQ(heard[0].search.text, u"abc");
    EXPECT_EQ(heard[0].search.kind, TwkSearchBarValues::kQuick);
    // The third event has the new text while the first still has abc, as each entry keeps its own
    // copy.
    EXPECT_EQ(heard[2].search.text, u"abd");

    // The settings button's menu toggles the chosen option.
    std::vector<QString> offered;
    // Takes the place of the popup, which would otherwise wait for the user: it gets the finished
    // menu and returns the action to be taken as chosen. A star marks an option that is checked.
    platform::ui::SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* action : menu.actions()) offered.push_back(action->text() + (action->isChecked() ? "*" : ""));
        return menu.actions().at(2);
    });
    Click(TwkQSearchCmdBar::kSettingsId);
    EXPECT_EQ(offered, (std::vector<QString>{"大文字と小文字を無視", "単語単位", "正規表現"}));
    EXPECT_TRUE(frame_->CurrentSearchBar().regex);
    offered.clear();
    // The second opening shows the option still checked from the first choice, and choosing it
    // again switches it off.
    Click(TwkQSearchCmdBar::kSettingsId);
    EXPECT_EQ(offered.back(), QStringLiteral("正規表現*"));
    EXPECT_FALSE(frame_->CurrentSearchBar().regex);

    frame_->SetSearchBarStatus(u"見つかりません");
    EXPECT_EQ(frame_->CommandBar()->findChild<QLabel*>(QStringLiteral("1086"))->text(), QStringLiteral("見つかりません"));

    // Escape: the text typed last is still there for the receivers when the bar closes.
    heard.clear();
    // Set without Enter, so no search has passed this text on; it can only reach the receiver from
    // the bar itself at the close.
    edit->setText(QStringLiteral("last"));
    QTest::keyClick(edit, Qt::Key_Escape);
    ASSERT_TRUE(BarGone());
    ASSERT_EQ(Codes(heard), std::vector<uint32_t>{kCmdBarClosed});
    EXPECT_EQ(heard[0].search.text, u"last");
    EXPECT_EQ(util::GetStateInt(kFocusKey), 0);
}

TEST_F(MainFrameBarsTest, IncrementalSearchBarSearchesAsTheTextChangesEnterDoesNothingF3FindsNext)
{
    ShowActive();
    frame_->ShowISearchCmdBar();
    std::vector<Heard> heard;
    int a = 0;
    Listen(&a, heard);
    QLineEdit* edit = Edit();
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_F3);
    // One event for each letter, none for Enter and one for F3: a, ab, and then the unchanged ab
    // again.
    ASSERT_EQ(Codes(heard), (std::vector<uint32_t>{kCmdBarIncrementalChanged, kCmdBarIncrementalChanged, kCmdBarFindNext}));
    EXPECT_EQ(heard[0].search.text, u"a");
    EXPECT_EQ(heard[1].search.text, u"ab");
    EXPECT_EQ(heard[2].search.text, u"ab");
    EXPECT_NE(frame_->CommandBar()->findChild<QLabel*>(QStringLiteral("1085")), nullptr);
    // A new bar starts empty: no bar keeps its record from one showing to the next.
    frame_->ShowISearchCmdBar();
    // Showing the same kind again still makes a fresh bar, so the text ab from the first one must
    // not come back.
    EXPECT_TRUE(Edit()->text().isEmpty());
    EXPECT_TRUE(frame_->CurrentSearchBar().text.empty());
}

TEST_F(MainFrameBarsTest, InputBarAnswersWithItsTagAndTextOnEnterThenClosesAndEscapeAnswersNothing)
{
    ShowActive();
    frame_->ShowInputCmdBar();
    frame_->SetInputBarLabel(u"mask");
    // The tag comes back with the answer below, so whoever asked can tell the reply to its own
    // question from another's.
    frame_->SetInputBarTag(7);
    EXPECT_EQ(frame_->CommandBar()->findChild<QLabel*>(QStringLiteral("1172"))->text(), QStringLiteral("mask"));
    std::vector<Heard> heard;
    int a = 0;
    Listen(&a, heard);
    QTest::keyClicks(Edit(), QStringLiteral("*.txt"));
    QTest::keyClick(Edit(), Qt::Key_Return);
    ASSERT_TRUE(BarGone());
    // The answer comes before the close, while the bar still holds its tag and text.
    ASSERT_EQ(Codes(heard), (std::vector<uint32_t>{kCmdBarInputDone, kCmdBarClosed}));
    EXPECT_TRUE(heard[0].input.shown);
    EXPECT_EQ(heard[0].input.tag, 7u);
    EXPECT_EQ(heard[0].input.text, u"*.txt");

    frame_->ShowInputCmdBar();
    heard.clear();
    // The first close dropped all receivers, so the same owner has to connect again for the second
    // bar.
    Listen(&a, heard);
    QTest::keyClicks(Edit(), QStringLiteral("x"));
    QTest::keyClick(Edit(), Qt::Key_Escape);
    ASSERT_TRUE(BarGone());
    ASSERT_EQ(Codes(heard), std::vector<uint32_t>{kCmdBarClosed});
    // An x was typed, yet the text is empty at the close: a cancelled input leaves nothing behind,
    // unlike the quick search bar, which keeps its text on Escape.
    EXPECT_TRUE(heard[0].input.text.empty());
}

TEST_F(MainFrameBarsTest, ClosingABarGivesTheActiveTabsViewTheFocusAndTheCloseButtonHidesIt)
{
    frame_->NewTab();
    ShowActive();
    frame_->ShowQSearchCmdBar();
    ASSERT_TRUE(PumpUntil([&] { return Edit()->hasFocus(); }));
    QTest::keyClick(Edit(), Qt::Key_Escape);
    ASSERT_TRUE(BarGone());
    QWidget* view = frame_->ActiveChildFrame()->GetFolderView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(PumpUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        // A folder view may pass the focus on to a widget inside it, so a descendant counts as
        // well.
        return focus && (focus == view || view->isAncestorOf(focus));
    }));

    frame_->ShowISearchCmdBar();
    auto* close = frame_->CommandBar()->findChild<QAbstractButton*>(QStringLiteral("491"));
    ASSERT_NE(close, nullptr);
    // Unlike Escape, the button takes effect within the click, so the next line checks without
    // turning the event loop.
    close->click();
    EXPECT_EQ(frame_->CommandBar(), nullptr);
}

TEST_F(MainFrameBarsTest, ATabsTextViewerSearchesThroughTheQuickSearchBar)
{
    frame_->NewTab();
    CChildFrame* tab = frame_->ActiveChildFrame();
    ASSERT_TRUE(tab->OpenViewer(CChildFrame::FindViewerClass(CChildFrame::kCmdTextViewer)));
    auto* viewer = dynamic_cast<TwkTextViewer*>(tab->GetViewer());
    ASSERT_NE(viewer, nullptr);
    // The stream is a temporary, closed and written out at the end of this statement, so the
    // viewer loads the full text. Row 0 holds two and row 1 TWO, which tells a search that minds
    // case from one that doesn't.
    std::ofstream(dir() / "a.txt") << "one two\nTWO three\n";
    ASSERT_TRUE(viewer->LoadPath((dir() / "a.txt").u16string()));
    ShowActive();

    ASSERT_TRUE(viewer->OnCommand(TwkTextViewer::kCmdQuickSearch));
    ASSERT_EQ(frame_->CurrentSearchBar().kind, TwkSearchBarValues::kQuick);
    QTest::keyClicks(Edit(), QStringLiteral("two"));
    QTest::keyClick(Edit(), Qt::Key_Return);
    TwkTextViewer::Position start, end;
    ASSERT_NE(viewer->Selection(start, end), TwkTextViewer::kSelectNone);
    EXPECT_EQ(start.row, 0u);
    EXPECT_EQ(viewer->SelectedText(), u"two");
    // Case counts until the option says otherwise: the next match is past the end.
    QTest::keyClick(Edit(), Qt::Key_F3);
    auto* status = frame_->CommandBar()->findChild<QLabel*>(QStringLiteral("1086"));
    // With case counted, TWO in row 1 is no match, so find-next reaches the end and says so in the
    // bar.
    EXPECT_EQ(status->text(), QStringLiteral("最後まで検索しました。"));
    // The first entry of the settings menu switches case off for the searches that follow.
    platform::ui::SetMenuRunner([](QMenu& menu, const QPoint&) { return menu.actions().at(0); });
    Click(TwkQSearchCmdBar::kSettingsId);
    QTest::keyClick(Edit(), Qt::Key_Return);
    QTest::keyClick(Edit(), Qt::Key_F3);
    viewer->Selection(start, end);
    EXPECT_EQ(start.row, 1u);
    EXPECT_EQ(viewer->SelectedText(), u"TWO");
    // A successful search also clears the message left by the failed one.
    EXPECT_TRUE(status->text().isEmpty());

    QTest::keyClick(Edit(), Qt::Key_Escape);
    ASSERT_TRUE(BarGone());
    EXPECT_TRUE(viewer->Search().text.empty());  // the viewer heard the bar close
}

// ---- The window-manager dialog

TEST_F(MainFrameBarsTest, WindowManagerListsTheTabsAndActivatesOrClosesTheChosenOnes)
{
    // Without the file-system kind in the registry the directories below would have no folder to
    // open with.
    FolderKinds kinds(sys_);
    for (const char* name : {"alpha", "beta", "gamma"}) {
        std::filesystem::create_directories(dir() / name);
        ASSERT_NE(frame_->OpenDirectoryTab((dir() / name).u16string()), nullptr);
    }
    const std::vector<CChildFrame*> tabs = frame_->ChildFrames();
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(frame_->ActiveChildFrame(), tabs[2]);

    // The menu's entry runs the dialog; the chosen row becomes the active tab.
    QAction* entry = nullptr;
    for (QAction* top : frame_->menuBar()->actions())
        if (top->menu())
            for (QAction* action : top->menu()->actions())
                if (action->text() == QStringLiteral("ウィンドウ(&W)...")) entry = action;
    ASSERT_NE(entry, nullptr);
    int rows = -1, runs = 0;
    // Runs in place of the modal dialog: it works the real controls and hands back the result, so
    // the test never waits for a user.
    platform::ui::SetDialogRunner([&](QDialog& dialog) {
        ++runs;
        // The cast to a reference throws if some other dialog turns up, so a wrong dialog can't
        // pass unnoticed.
        auto& manager = dynamic_cast<TwkWindowManagerDlg&>(dialog);
        rows = manager.List()->count();
        EXPECT_EQ(manager.List()->currentRow(), 2);  // the active tab is the current row
        // Both buttons act on the selected rows, so what the dialog selected by itself is cleared
        // before the test makes its own choice.
        manager.List()->clearSelection();
        manager.List()->item(0)->setSelected(true);
        manager.ActivateButton()->click();
        return dialog.result();
    });
    entry->trigger();
    // The menu entry reaches the dialog through the event loop, whereas the SendMessage further
    // down runs it before returning and needs no pump.
    ASSERT_TRUE(PumpUntil([&] { return runs == 1; }));
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(frame_->ActiveChildFrame(), tabs[0]);

    // Two chosen rows close those two tabs; the list shows what is left.
    platform::ui::SetDialogRunner([&](QDialog& dialog) {
        auto& manager = dynamic_cast<TwkWindowManagerDlg&>(dialog);
        manager.List()->clearSelection();
        manager.List()->item(1)->setSelected(true);
        manager.List()->item(2)->setSelected(true);
        manager.CloseButton()->click();
        // Counted while the dialog is still open, to show that closing tabs refreshes its list at
        // once: three rows less two leaves one.
        rows = manager.List()->count();
        EXPECT_EQ(manager.List()->currentRow(), 0);  // the active tab, which stayed
        return QDialog::Accepted;
    });
    platform::SendMessage(frame_->Handle(), WM_COMMAND, CMainFrame::kCmdWindowManager, 0);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(frame_->ChildFrames(), std::vector<CChildFrame*>{tabs[0]});
}

TEST_F(MainFrameBarsTest, WindowManagerTellsTabsOfOneNameApartByTheirPlaces)
{
    FolderKinds kinds(sys_);
    const std::filesystem::path one = dir() / "x" / "same", two = dir() / "y" / "same";
    for (const auto& place : {one, two}) {
        std::filesystem::create_directories(place);
        ASSERT_NE(frame_->OpenDirectoryTab(place.u16string()), nullptr);
    }
    // A tab learns its title as its navigation finishes, so the list is opened only when both tabs
    // are called same.
    ASSERT_TRUE(PumpUntil([&] {
        for (CChildFrame* tab : frame_->ChildFrames())
            if (tab->GetDocument()->GetTitle() != u"same") return false;
        return true;
    }));
    std::vector<QString> rows;
    platform::ui::SetDialogRunner([&](QDialog& dialog) {
        auto& manager = dynamic_cast<TwkWindowManagerDlg&>(dialog);
        for (int row = 0; row < manager.List()->count(); ++row) rows.push_back(manager.List()->item(row)->text());
        return QDialog::Accepted;
    });
    platform::SendMessage(frame_->Handle(), WM_COMMAND, CMainFrame::kCmdWindowManager, 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0], rows[1]);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("same")));
    // The row starts with the shared name and also holds the full path, and that path is what sets
    // the two rows apart.
    EXPECT_TRUE(rows[0].contains(QString::fromStdString(one.string()))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(QString::fromStdString(two.string()))) << rows[1].toStdString();
}

// ---- The filter tool window

TEST_F(MainFrameBarsTest, FilterWindowIsAToolWindowThatHidesOnCloseAndComesBackWhereItWas)
{
    frame_->show();
    frame_->NewTab();
    // The window is made on first demand, not together with the main window.
    EXPECT_EQ(frame_->FilterWindow(), nullptr);
    frame_->ActiveChildFrame()->ShowFilterWindow();  // the tab's filter bar asks through its frame
    QPointer<QWidget> filter = frame_->FilterWindow();
    ASSERT_NE(filter, nullptr);
    // Its first place lies inside the frame's tab area, clear of the menu and the bars.
    const QRect area(frame_->centralWidget()->mapToGlobal(QPoint(0, 0)), frame_->centralWidget()->size());
    EXPECT_TRUE(area.contains(filter->geometry().topLeft())) << filter->x() << "," << filter->y();
    EXPECT_GE(filter->y(), frame_->menuBar()->mapToGlobal(QPoint(0, frame_->menuBar()->height())).y());
    EXPECT_EQ(filter->objectName(), QStringLiteral("SelectFilterTool"));
    EXPECT_EQ(filter->windowTitle(), QStringLiteral("Filter"));
    EXPECT_EQ(filter->windowType(), Qt::Tool);
    EXPECT_EQ(filter->parentWidget(), frame_.get());
    EXPECT_EQ(filter->size(), QSize(320, 240));
    EXPECT_TRUE(filter->isVisible());

    // Escape closes it as it closes a dialog: hidden, kept.
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_FALSE(filter->isVisible());
    ASSERT_FALSE(filter.isNull());
    frame_->ShowFilterWindow();
    ASSERT_TRUE(filter->isVisible());

    // A place and size other than the first ones, so that coming back to the default would be
    // noticed.
    filter->setGeometry(40, 50, 300, 200);
    filter->close();
    EXPECT_FALSE(filter->isVisible());
    ASSERT_FALSE(filter.isNull());  // hidden, not destroyed
    frame_->ShowFilterWindow();
    EXPECT_TRUE(filter->isVisible());
    EXPECT_EQ(filter->geometry(), QRect(40, 50, 300, 200));
    EXPECT_EQ(frame_->FilterWindow(), filter.data());

    // The main window's close keeps its place for the next start, where it comes back.
    QCloseEvent event;
    // The event goes straight to the window's handler, which stores the rectangle and accepts; the
    // window object itself lives on until it is replaced below.
    QApplication::sendEvent(frame_.get(), &event);
    ASSERT_TRUE(event.isAccepted());
    QRect stored;
    ASSERT_TRUE(util::LoadRect(u"twk.window.filter.rect", stored));
    EXPECT_EQ(stored, QRect(40, 50, 300, 200));
    // The new window is built before the assignment destroys the old one, so it can rely only on
    // what the close has already stored.
    frame_ = std::make_unique<CMainFrame>();
    frame_->ShowFilterWindow();
    EXPECT_EQ(frame_->FilterWindow()->geometry().topLeft(), QPoint(40, 50));
    EXPECT_EQ(frame_->FilterWindow()->size(), QSize(300, 200));
}

// ---- Keys while no tab is active

TEST_F(MainFrameBarsTest, WithoutATabTheKeysOfTheTabAreaGoToTheKeyMaps)
{
    TwkKeyMap keys;
    libqz::qzKeySequence sequence;
    ASSERT_TRUE(libqz::qzKeySequence::Parse(u"C-g", sequence));
    // A key leads to a command in two steps: the key map turns Ctrl+G into the name greet, and the
    // command map turns that name into the function. Both must use the same name.
    keys.Insert(u"greet", sequence);
    TwkCommandMap commands;
    int greeted = 0;
    ASSERT_TRUE(commands.Register(u"greet", [&] { ++greeted; }));
    TwkKeyHandler handler(keys, commands);
    handler.SetInitialised(true);
    // The handler is a local that is attached by address; TearDown detaches it so that the next
    // test doesn't meet it.
    AttachKeyHandler(&handler);
    platform::ui::KeyRouter::Install();

    ShowActive();
    QWidget* tabArea = frame_->findChild<QWidget*>(QStringLiteral("MdiClient"));
    ASSERT_NE(tabArea, nullptr);
    tabArea->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == tabArea; }));
    QTest::keyClick(tabArea, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(greeted, 1);

    // With a tab the tab routes its own keys; the tab area hands nothing to the key maps.
    frame_->NewTab();
    // The stroke goes to the tab bar, which belongs to the tab area but not to the tab itself, so
    // it may not reach the key maps from there.
    QTest::keyClick(frame_->TabContainer()->tabBar(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(greeted, 1);

    // The last tab closed: the empty tab area takes the keys again.
    frame_->CloseTab(frame_->ActiveChildFrame());
    // No setFocus this time: closing the last tab has to bring the focus back by itself, or the
    // keys would go nowhere.
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == tabArea; }));
    QTest::keyClick(tabArea, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(greeted, 2);
}

// ---- The menu signal

TEST_F(MainFrameBarsTest, MenuSignalAnnouncesPopupsAsksForImagesAndEndsWithTheOwnersPopup)
{
    std::vector<uint32_t> codes;
    QMenu* announced = nullptr;
    std::vector<uint32_t> asked;
    frame_->ConnectMenuEvent([&](uint32_t code, void* payload) {
        codes.push_back(code);
        if (code == cEventMainFrameMenuPopup) announced = static_cast<QMenu*>(payload);
        if (code == cEventMainFrameMenuImage) {
            // The request works both ways: the window fills in the command, and the receiver
            // writes the image it wants before it returns.
            auto* request = static_cast<TwkMenuImageRequest*>(payload);
            asked.push_back(request->command);
            request->image = 50;
        }
    });
    QMenu* windows = nullptr;
    for (QAction* top : frame_->menuBar()->actions())
        if (top->text() == QStringLiteral("ウィンドウ(&W)")) windows = top->menu();
    ASSERT_NE(windows, nullptr);
    // Emitting the signal by hand runs what the window does as a menu opens, without a real popup
    // on the screen.
    Q_EMIT windows->aboutToShow();
    EXPECT_EQ(announced, windows);
    EXPECT_EQ(asked, std::vector<uint32_t>{CMainFrame::kCmdWindowManager});
    EXPECT_FALSE(windows->actions().front()->icon().isNull());  // the receiver's image

    // A popup a receiver opened: when it closes, every receiver goes; other popups change nothing.
    QMenu popup;
    frame_->SetMenuOwnerPopup(&popup);
    // The hiding of any menu but the owner's popup must leave the receivers connected; the
    // announcement that follows shows that they are.
    Q_EMIT windows->aboutToHide();
    codes.clear();
    Q_EMIT popup.aboutToShow();
    // The popup has no entries, so it is announced but no image is asked for.
    EXPECT_EQ(codes, std::vector<uint32_t>{cEventMainFrameMenuPopup});
    // This is the popup named as owner, so its end drops the receivers, and the next menu to open
    // is announced to nobody.
    Q_EMIT popup.aboutToHide();
    codes.clear();
    Q_EMIT windows->aboutToShow();
    EXPECT_TRUE(codes.empty());
}

}  // namespace
