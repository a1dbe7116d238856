// The main window's commands on the real frame: the named commands of the application's map, the
// command route and its enabled rule, typed commands, external programs, the manage dialogs and
// their announcements, sessions, addresses, the Trash, the terminal, the visual style, the menus
// and tool bars, keys of the global key map, viewer texts in the status bar, and the update check
// showing the notice bar.

#include "ui/shell/CMainFrame.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkCommandMap.h"
#include "core/settings/TwkKeyHandler.h"
#include "core/settings/TwkKeyMap.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/tab/CTwkDoc.h"
#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkItemIdListFactories.h"
#include "libqz/qzKeySequence.h"
#include "platform/shell/trash.h"
#include "platform/text/utf.h"
#include "platform/ui/key_router.h"
#include "platform/ui/shell_open.h"
#include "platform/ui/ui_seam.h"
#include "platform/ui/view_window.h"
#include "support/argv_recorder.h"
#include "support/http_server.h"
#include "support/test_util.h"
#include "ui/base/TwkUtil_ManageDialog.h"
#include "ui/base/TwkUtil_OpenAddress.h"
#include "ui/job/TwkCheckUpdateJob.h"
#include "ui/options/TwkOptionDlg.h"
#include "ui/shell/CChildFrame.h"
#include "ui/shell/TwkCommandBars.h"
#include "ui/shell/TwkSelectTabDlg.h"
#include "ui/viewer/TwkImageViewer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace twk;
using twk_test::PumpUntil;
namespace fs = std::filesystem;

// A view window that notes each message it hears, answers 1 to an external program (it has run
// it on its selection) and lets the test look at the frame as each message arrives.
class NotingView : public platform::ui::View {
public:
    explicit NotingView(QWidget* parent) : platform::ui::View(parent) {}
    // Static because the frame builds the view through the factory, so a test has no instance to
    // hand its list to. It points at the fixture's heard_ from SetUp until TearDown and is null
    // otherwise, which OnMessage checks first.
    static inline std::vector<std::string>* heard = nullptr;
    // Called after the message is noted and before the view answers, so a test can read the
    // frame's state in the middle of an announcement, for example how many entries the program
    // menu has at that moment.
    static inline std::function<void(UINT msg, LPARAM lParam)> onMessage;

protected:
    // Answers true for each message, whatever its number, and sets the result itself: 1 for
    // TwkMsgExecExternalProgram and 0 for the rest.
    bool OnMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT& result) override
    {
        if (heard) heard->push_back("view:" + std::to_string(msg));
        if (onMessage) onMessage(msg, lParam);
        result = msg == TwkMsgExecExternalProgram ? 1 : 0;
        return true;
    }
};

// A reference-counted factory that accepts any address and gives a NotingView. A tab meets it only
// through the finder that NotingTab sets, so tabs opened without that helper keep their usual
// views.
class NotingViewFactory : public libqz::qzObjectRoot<NotingViewFactory, TwkXViewFactory> {
public:
    static constexpr libqz::qzGuid kId{0x5A1B2C3D, 0x1111, 0x4222, {1, 3, 5, 7, 9, 11, 13, 15}};
    NotingViewFactory()
    {
        class_.className = "NotingView";
        // The view is made with its parent widget, whose Qt ownership deletes it. The lambda
        // captures nothing, which is why NotingView reports through static members.
        class_.create = [](QWidget* parent) -> QWidget* { return new NotingView(parent); };
    }
    bool SupportsAddress(const std::u16string&) override { return true; }
    // Returned by reference to a member, so the class description is valid only as long as the
    // factory lives. The fixture keeps a reference of its own until TearDown for that reason.
    const TwkViewClass& GetViewClass() override { return class_; }
    std::u16string GetName() override { return u"Noting"; }

private:
    TwkViewClass class_;
};

// A window that notes each message it hears under its own name.
class Listener : public platform::Window {
public:
    // The list is held by reference and shared between listeners, so entries from several windows
    // end up in one vector in the order they were heard. That vector has to outlive the listener.
    Listener(std::string name, std::vector<std::string>& heard) : name_(std::move(name)), heard_(heard) {}
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM) override
    {
        heard_.push_back(name_ + ":" + std::to_string(msg));
        return 0;
    }

private:
    std::string name_;
    std::vector<std::string>& heard_;
};

// The first test replaces the dialog of each of these commands, and TearDown clears the
// replacements by walking the same list. A command whose dialog a test replaces has to stand here,
// or the replacement lives on into the next test.
constexpr UINT kManageCommands[] = {CMainFrame::kCmdOption, CMainFrame::kCmdManageTheme, CMainFrame::kCmdManageFilter,
                                    CMainFrame::kCmdManageSmartTag, CMainFrame::kCmdManageExternalProgram, CMainFrame::kCmdManageKeyMap,
                                    CMainFrame::kCmdManageVirtualFolder, CMainFrame::kCmdManageFont, CMainFrame::kCmdManageFavorite,
                                    CMainFrame::kCmdManageSession, CMainFrame::kCmdCommandList};

// Builds a real main frame on a core, a profile and a home folder that belong to one test, and
// replaces what would wait for a user (menus, dialogs, message boxes, text questions) through
// process-wide seams. SetUp attaches the core before the frame is made. TearDown drops the frame
// first and detaches the core near the end, so the frame always has a core behind it.
class MainFrameCommandsTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The profile ("ApplicationLook") of this test only.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString((dir() / "config").string()));
        // HOME is pointed at this folder on the next line. The open-explorer and open-prompt
        // checks expect exactly this path when no tab shows a folder.
        fs::create_directories(dir() / "home");
        env_.Set("HOME", (dir() / "home").string());
        // Under the XDG rules an unset value means the data folder lies below HOME, so it falls
        // inside the test's own folder. The Trash test sets the variable to a place of its own.
        env_.Unset("XDG_DATA_HOME");
        AttachCore(&sys_, &state_);
        // The new object's first reference belongs to the fixture and is given back by Release in
        // TearDown. References handed to tabs are added separately in NotingTab.
        views_ = QZ_NEW(NotingViewFactory);
        NotingView::heard = &heard_;
        MakeFrame();
    }
    void TearDown() override
    {
        frame_.reset();
        NotingView::heard = nullptr;
        NotingView::onMessage = {};
        views_->Release();
        // The seams are process-wide and hold lambdas that refer to locals of the finished test,
        // so each one is emptied here before another test can reach it.
        platform::ui::SetMenuRunner({});
        platform::ui::SetDialogRunner({});
        platform::ui::SetMessageBoxRunner({});
        platform::ui::SetTextAsker({});
        platform::shell::SetItemOpener({});
        platform::shell::SetTrashTopDirs(std::nullopt);
        for (UINT command : kManageCommands) util::SetManageDialog(command, {});
        AttachKeyHandler(nullptr);
        // Term answers the Init made in RegisterFolderKinds, so it runs only for the tests that
        // called that helper.
        if (folderKinds_) sys_.folderFactories.Term();
        AttachCore(nullptr, nullptr);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        TempDirTest::TearDown();
    }

    // The frame as the application makes it: its named commands in the application's map, and the
    // application's own commands (a new tab, the open-address menu, the about box) after the frame's.
    void MakeFrame()
    {
        // Needed when a test calls MakeFrame a second time to play a restart. Plain assignment
        // would build the new frame while the old one still stands, because a unique_ptr drops its
        // old object only after the new one exists.
        frame_.reset();
        frame_ = std::make_unique<CMainFrame>();
        frame_->resize(1000, 700);
        CMainFrame::AppCommands app;
        app.map = &commands_;
        // Stands in for the application's own command handler. The id is noted before it is
        // judged, so appRan_ shows what was asked for, and the answer tells the frame whether the
        // application owns the command.
        app.run = [this](UINT id) {
            appRan_.push_back(id);
            if (id == CMainFrame::kCmdNewTab) frame_->NewTab();
            else if (id == CMainFrame::kCmdOpenTab) frame_->ShowOpenAddressMenu(QPoint());
            return AppHandles(id);
        };
        // The same predicate decides the enabled state and the answer of run, so a command can't
        // be shown enabled here and then be refused.
        app.handles = &AppHandles;
        // The frame learns of the map only through this call, so names such as "new-tab" can be
        // invoked through commands_ only afterwards.
        frame_->SetAppCommands(app);
    }
    // The application's commands: about, new tab, open, the web pages and the updater.
    static bool AppHandles(UINT id)
    {
        // The range takes in both ends: 33597, the updater command, passes, while 33601 does not
        // and stays disabled as long as no dialog is set for it.
        return id == CMainFrame::kCmdNewTab || id == CMainFrame::kCmdOpenTab || id == 57664 || (id >= 33594 && id <= 33597);
    }
    void RegisterFolderKinds()
    {
        RegisterFsFolderKind();
        RegisterItemIdListFolderKind();
        sys_.folderFactories.Init();
        // Tells TearDown that the factories were started and have to be ended again.
        folderKinds_ = true;
    }
    // A new tab whose folder view notes what it hears.
    CChildFrame* NotingTab()
    {
        // The new tab becomes the active one, which is why the next line can fetch it through
        // ActiveChildFrame.
        frame_->NewTab();
        CChildFrame* tab = frame_->ActiveChildFrame();
        // Replaces the tab's search for a factory by address. Each call adds a reference for the
        // tab to keep, which leaves the fixture's own reference for TearDown.
        tab->SetViewFactoryFinder([this](const std::u16string&, const std::u16string&) -> TwkXViewFactory* {
            views_->AddRef();
            return views_;
        });
        // The tab already has whatever view NewTab gave it. Changing the view makes it ask the
        // finder, so the finder has to be set before this line, and the check below confirms that
        // the noting view arrived.
        tab->ChangeView();
        EXPECT_NE(dynamic_cast<NotingView*>(tab->GetFolderView()), nullptr);
        return tab;
    }
    void ListenOnPanes()
    {
        // The listeners are fixture members, so they still exist when TearDown destroys the frame
        // that holds their handles. Their names, "filter" and the pane ids, become the prefixes in
        // heard_, as in "413:" followed by the message number.
        filter_ = std::make_unique<Listener>("filter", heard_);
        frame_->SetFilterWindow(filter_->GetHandle());
        for (int id : CMainFrame::kPaneIds) {
            panes_.push_back(std::make_unique<Listener>(std::to_string(id), heard_));
            frame_->SetPaneWindow(id, panes_.back()->GetHandle());
        }
    }
    // Appends to the program store of the attached core. The position there decides the command
    // id: the first program answers to kCmdExternalProgramFirst, the third to that value plus 2.
    // The working folder is the test's folder, which the recorder later reports as its first
    // entry.
    libqz::qzSharedPtr<TwkExternalProgram> Program(const std::u16string& name, const std::u16string& path, const std::u16string& args,
                                                   const std::u16string& command = {})
    {
        libqz::qzSharedPtr<TwkExternalProgram> program(new TwkExternalProgram);
        program->name = name;
        program->path = path;
        program->args = args;
        program->workdir = dir().u16string();
        program->command = command;
        sys_.externalPrograms.Append(program);
        return program;
    }
    // Every program started here comes from a temporary folder: the question is answered yes.
    void AnswerYes(std::vector<QString>* asked = nullptr)
    {
        // The pointer is captured as it is, so a list passed in has to live until the runner is
        // replaced or cleared.
        platform::ui::SetMessageBoxRunner([asked](QWidget*, const QString& text, const QString&, UINT) {
            if (asked) asked->push_back(text);
            return IDYES;
        });
    }
    // Compares the whole title including the mnemonic mark, as in "表示(&V)". Without a match the
    // result is null, and callers assert on that before they use the menu.
    static QMenu* MenuOf(QMenuBar* bar, const QString& title)
    {
        for (QAction* top : bar->actions())
            if (top->text() == title) return top->menu();
        return nullptr;
    }
    // Gives the command ids in menu order and leaves out separators and entries that open a
    // submenu, so the expected lists hold nothing but commands.
    static std::vector<UINT> Ids(const QList<QAction*>& actions)
    {
        std::vector<UINT> ids;
        for (QAction* a : actions)
            if (!a->isSeparator() && !a->menu()) ids.push_back(a->data().toUInt());
        return ids;
    }
    // Reads the pending address of each tab in the frame's order. Tests can therefore compare
    // directly after a command, without pumping events until a folder has loaded.
    std::vector<std::string> Addresses()
    {
        std::vector<std::string> out;
        for (CChildFrame* tab : frame_->ChildFrames())
            out.push_back(platform::Utf16ToUtf8(tab->GetDocument()->GetController().GetPendingAddress()));
        return out;
    }

    twk_test::ScopedEnv env_;
    TwkSys sys_;
    TwkPropertyMap state_;
    TwkCommandMap commands_;
    std::unique_ptr<CMainFrame> frame_;
    std::vector<UINT> appRan_;
    // Declared ahead of filter_ and panes_, whose listeners refer to it: members are destroyed in
    // reverse order, so the list outlives them.
    std::vector<std::string> heard_;
    std::unique_ptr<Listener> filter_;
    std::vector<std::unique_ptr<Listener>> panes_;
    // Held by reference count and not by a smart pointer: QZ_NEW in SetUp is matched by Release in
    // TearDown.
    NotingViewFactory* views_ = nullptr;
    bool folderKinds_ = false;
};

// ---- Named commands

TEST_F(MainFrameCommandsTest, EachFrameCommandRunsByItsName)
{
    // The equal size and the successful lookups together show that the frame registered the global
    // names and nothing besides them.
    EXPECT_EQ(commands_.Size(), TwkCommandMap::GlobalCommandNames().size());
    for (const std::u16string& name : TwkCommandMap::GlobalCommandNames()) EXPECT_TRUE(commands_.Find(name)) << platform::Utf16ToUtf8(name);

    // new-tab: a tab at the designed start (the home address) through the application's command.
    const std::u16string home = u"fs:" + dir().u16string();
    // Set before the first "new-tab", since the new tabs are expected to start at this address.
    util::SetConfigString(u"twk.library.home.address", home);
    for (int i = 0; i < 3; ++i) commands_.Invoke(u"new-tab");
    EXPECT_EQ(appRan_, (std::vector<UINT>{57600, 57600, 57600}));
    ASSERT_EQ(frame_->ChildFrames().size(), 3u);
    EXPECT_EQ(Addresses(), std::vector<std::string>(3, platform::Utf16ToUtf8(home)));
    QTabWidget* tabs = frame_->TabContainer();
    // next-tab and prev-tab go round.
    EXPECT_EQ(tabs->currentIndex(), 2);
    // Three tabs with index 2 active: next wraps from 2 to 0, the first prev wraps from 0 back to
    // 2, and the second prev is an ordinary step to 1.
    commands_.Invoke(u"next-tab");
    EXPECT_EQ(tabs->currentIndex(), 0);
    commands_.Invoke(u"prev-tab");
    EXPECT_EQ(tabs->currentIndex(), 2);
    commands_.Invoke(u"prev-tab");
    EXPECT_EQ(tabs->currentIndex(), 1);
    // close-tab closes the active one.
    CChildFrame* second = frame_->ActiveChildFrame();
    commands_.Invoke(u"close-tab");
    ASSERT_EQ(frame_->ChildFrames().size(), 2u);
    // The closed tab's pointer is only compared with the remaining ones and is not dereferenced,
    // since its object may be gone by now.
    const std::vector<CChildFrame*> left = frame_->ChildFrames();
    EXPECT_EQ(std::count(left.begin(), left.end(), second), 0);
    // goto-tab: the tab chooser in single selection (cancelled here).
    std::vector<bool> chooser;
    // The runner receives every dialog the frame would run, so the cast picks out the tab chooser.
    // Comparing with a one-element vector then proves that it was opened exactly once and in
    // single selection.
    platform::ui::SetDialogRunner([&](QDialog& d) {
        if (auto* dlg = dynamic_cast<TwkSelectTabDlg*>(&d)) chooser.push_back(dlg->singleSelect);
        return static_cast<int>(QDialog::Rejected);
    });
    commands_.Invoke(u"goto-tab");
    EXPECT_EQ(chooser, std::vector<bool>{true});
    commands_.Invoke(u"close-all-tabs");
    EXPECT_TRUE(frame_->ChildFrames().empty());

    // open-tab: the open-address menu (nothing chosen).
    std::vector<UINT> offered;
    // Returning null plays a user who closes the menu without a choice. The ids are copied out
    // here because the menu is only sure to exist during the call.
    platform::ui::SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        offered = Ids(menu.actions());
        return nullptr;
    });
    commands_.Invoke(u"open-tab");
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), 33548u);
    EXPECT_TRUE(frame_->ChildFrames().empty());

    // input-command: the command line.
    commands_.Invoke(u"input-command");
    EXPECT_NE(dynamic_cast<TwkCommandCmdBar*>(frame_->CommandBar()), nullptr);

    // option and the managers reach the dialog seam with their commands.
    std::vector<UINT> opened;
    // Each lambda keeps its own copy of the command. The comma expression first notes it and then
    // returns IDCANCEL, so the managers are reached but no change is announced.
    for (UINT command : kManageCommands)
        util::SetManageDialog(command, [&opened, command](QWidget*) { return opened.push_back(command), IDCANCEL; });
    for (const char16_t* name : {u"option", u"manage-theme", u"manage-filter", u"manage-smart-tag", u"manage-external-program"})
        commands_.Invoke(name);
    EXPECT_EQ(opened, (std::vector<UINT>{32858, 32864, 32867, 32868, 32870}));

    // empty-recyclebin asks first (answered no here).
    QStringList asked;
    // The style test makes sure that the box is a yes/no question. With IDNO the command stops
    // there, and the exact list below shows that no second box reported a result.
    platform::ui::SetMessageBoxRunner([&](QWidget*, const QString& text, const QString&, UINT style) {
        asked.push_back(text);
        EXPECT_EQ(style & MB_YESNO, static_cast<UINT>(MB_YESNO));
        return IDNO;
    });
    commands_.Invoke(u"empty-recyclebin");
    EXPECT_EQ(asked, QStringList{QString::fromStdU16String(CMainFrame::kAskEmptyTrash)});

    // open-explorer: the desktop's file browser on the home folder while no tab shows a folder.
    std::vector<std::string> browsed;
    // Notes the target and returns true as if it had been opened, so no real file browser starts.
    platform::shell::SetItemOpener([&](const std::string& target, const std::string&) { return browsed.push_back(target), true; });
    commands_.Invoke(u"open-explorer");
    EXPECT_EQ(browsed, std::vector<std::string>{(dir() / "home").string()});

    // open-prompt: the alternatives system's terminal, in that folder.
    fs::create_directories(dir() / "bin");
    // The recorder's script takes the name x-terminal-emulator, so the frame's search for a
    // terminal finds it.
    const twk_test::ArgvRecorder terminal(dir() / "bin", "x-terminal-emulator");
    // The test's folder goes in front of the old PATH, so the script wins over an installed
    // terminal while other programs can still be found.
    env_.Set("PATH", (dir() / "bin").string() + ":" + std::getenv("PATH"));
    commands_.Invoke(u"open-prompt");
    const auto ran = terminal.Wait();
    ASSERT_TRUE(ran.has_value());
    // The recorder puts the working folder first and the arguments after it. A single entry
    // therefore means that the terminal started in the home folder and got no arguments.
    EXPECT_EQ(*ran, std::vector<std::string>{(dir() / "home").string()});
}

// ---- The route and its enabled rule

TEST_F(MainFrameCommandsTest, CommandsGoToTheTabThenTheFrameThenTheApplicationAndNobodysAreDisabled)
{
    // An id is enabled when someone on the route would take it. With no tab, 33601 is off because
    // no dialog is set for it, and 32873 and 33606, the first program and the first session, are
    // off because both stores are empty.
    struct Case {
        UINT id;
        bool enabled;
    };
    // Without a tab: the tab's commands are nobody's; the frame's and the application's are theirs;
    // a dialog nobody registered opens nothing.
    // clang-format off
    const Case withoutTab[] = {
        {57634, false}, {32831, false}, {33005, false}, {57602, false}, {437, false},
        {57600, true}, {57664, true}, {33597, true}, {131, true}, {32857, true}, {32848, true}, {212, true},
        {32858, true}, {32864, true}, {33601, false}, {32873, false}, {33606, false}, {491, false}, {65000, false},
    };
    // clang-format on
    for (const Case& c : withoutTab) EXPECT_EQ(frame_->IsCommandEnabled(c.id), c.enabled) << c.id;
    // Routing an id that nobody owns answers false, in line with the disabled state checked above.
    EXPECT_FALSE(frame_->RouteCommand(65000));

    // A tab whose view registered "copy": copy runs there; the tab-switching ids are no tab's.
    CChildFrame* tab = NotingTab();
    int copied = 0;
    // This name gives 57634 a handler, so that id turns enabled in the table below. 57637 stays
    // disabled because the view registered nothing for it.
    tab->GetViewServer()->commandMap.Register(u"copy", [&] { ++copied; });
    util::SetManageDialog(CMainFrame::kCmdOption, [](QWidget*) { return IDCANCEL; });
    // clang-format off
    const Case withTab[] = {
        {57634, true}, {57637, false}, {33005, true}, {33587, true}, {57602, true}, {437, true},
        {432, false}, {439, false}, {32858, true}, {57600, true},
    };
    // clang-format on
    for (const Case& c : withTab) EXPECT_EQ(frame_->IsCommandEnabled(c.id), c.enabled) << c.id;
    // A posted message waits in the queue, so the handler runs only while PumpUntil processes
    // events.
    platform::PostMessage(frame_->Handle(), WM_COMMAND, 57634, 0);
    ASSERT_TRUE(PumpUntil([&] { return copied == 1; }));

    // A viewer switch posted to the main window (as the viewers' menus post it) reaches the tab.
    platform::PostMessage(frame_->Handle(), WM_COMMAND, CChildFrame::kCmdImageViewer, 0);
    // The tab has no viewer class until the posted command has been handled, so the pointer
    // turning non-null marks the moment when its command can be read.
    ASSERT_TRUE(PumpUntil([&] { return tab->GetViewerClass() != nullptr; }));
    EXPECT_EQ(tab->GetViewerClass()->command, CChildFrame::kCmdImageViewer);

    // The update notice bar's button reaches the application's updater command.
    frame_->show();
    // Sent and not posted: the command has been carried out by the time the bar is searched for
    // its button. The frame is shown first so that the bar can appear in it.
    platform::SendMessage(frame_->Handle(), WM_COMMAND, CMainFrame::kCmdUpdateBar, 0);
    auto* update = frame_->UpdateBar()->findChild<QAbstractButton*>();
    ASSERT_NE(update, nullptr);
    update->click();
    EXPECT_TRUE(PumpUntil([&] { return std::count(appRan_.begin(), appRan_.end(), 33597u) == 1; }));

    // The ids of the tab-switching names run those names, whatever tab is active.
    frame_->NewTab();
    ASSERT_EQ(frame_->TabContainer()->currentIndex(), 1);
    // Also sent, so the switch has already happened when the next line reads the current index.
    platform::SendMessage(frame_->Handle(), WM_COMMAND, 432, 0);
    EXPECT_EQ(frame_->TabContainer()->currentIndex(), 0);
}

// ---- Typed commands

TEST_F(MainFrameCommandsTest, ATypedCommandRunsInTheTabThenAsAnExternalProgramThenInTheApplication)
{
    CChildFrame* tab = NotingTab();
    // /bin/true does nothing, so the result would be harmless even if the program were started
    // instead of being passed to the view.
    const auto program = Program(u"viewer", u"/bin/true", u"$MF", u"show-it");
    int tabRan = 0, appRan = 0;
    commands_.Register(u"app-only", [&] { ++appRan; });
    // The same name as the program's command on purpose. If the application's map were asked
    // first, appRan would rise to 1 where the check below wants 0.
    commands_.Register(u"show-it", [&] { ++appRan; });
    std::vector<LPARAM> external;
    // Keeps the lParam, which carries the identity of the program to run. The later check compares
    // it with the stored program's identity and not with its position.
    NotingView::onMessage = [&](UINT msg, LPARAM lParam) {
        if (msg == TwkMsgExecExternalProgram) external.push_back(lParam);
    };
    // Types the text into a new command line and presses Enter; the bar closes and the text runs.
    const auto type = [&](const QString& text) {
        frame_->ShowCommandCmdBar();
        QLineEdit* edit = frame_->CommandBar()->Edit();
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
        // The bar closes once Enter has been handled, so the pointer is fetched again on each turn
        // and not kept. A bar that stays open gives false after the timeout, and the callers
        // assert on it.
        return PumpUntil([&] { return frame_->CommandBar() == nullptr; });
    };

    // "new-tab" is the tab's own when its view registered the name; else a new tab opens.
    tab->GetViewServer()->commandMap.Register(u"new-tab", [&] { ++tabRan; });
    ASSERT_TRUE(type(QStringLiteral("new-tab")));
    EXPECT_EQ(tabRan, 1);
    EXPECT_EQ(frame_->ChildFrames().size(), 1u);
    // With the tab's handler gone, the same text falls through to the application, which opens a
    // second tab.
    tab->GetViewServer()->commandMap.Unregister(u"new-tab", nullptr);
    ASSERT_TRUE(type(QStringLiteral("new-tab")));
    EXPECT_EQ(frame_->ChildFrames().size(), 2u);
    // The new tab became active and has no noting view. The first tab has to be in front again for
    // the external program message to be seen.
    frame_->TabContainer()->setCurrentWidget(tab);

    // An external program's command name before the application's: the active view runs it.
    ASSERT_TRUE(type(QStringLiteral("show-it")));
    EXPECT_EQ(external, std::vector<LPARAM>{static_cast<LPARAM>(program->identity)});
    EXPECT_EQ(appRan, 0);
    ASSERT_TRUE(type(QStringLiteral("app-only")));
    EXPECT_EQ(appRan, 1);

    // Unknown and empty texts do nothing.
    heard_.clear();
    ASSERT_TRUE(type(QStringLiteral("no-such-command")));
    ASSERT_TRUE(type(QString()));
    EXPECT_EQ(frame_->ChildFrames().size(), 2u);
    EXPECT_EQ(appRan, 1);
    EXPECT_EQ(external.size(), 1u);

    // 32772 while the input bar is shown runs nothing.
    frame_->ShowInputCmdBar();
    // The text is a name that would run if it were in a command line, so only the kind of bar can
    // hold it back. The bar also has to stay open afterwards.
    frame_->CommandBar()->Edit()->setText(QStringLiteral("app-only"));
    platform::SendMessage(frame_->Handle(), TwkMsgExecCmdBarCommand, 0, 0);
    EXPECT_EQ(appRan, 1);
    EXPECT_NE(frame_->CommandBar(), nullptr);
}

// ---- External programs

TEST_F(MainFrameCommandsTest, AnExternalProgramWithoutAViewStartsWithItsPlaceholdersGoneOneArgumentPerToken)
{
    const twk_test::ArgvRecorder recorder(dir());
    const std::u16string script = recorder.Script().u16string();
    // A file placeholder without a view yields no argument, so "$FF" alone gives an empty list,
    // while an empty pair of quotes stays as an empty argument. A doubled mark stands for the mark
    // itself: "$$FF" gives "$FF" and "@@x" gives "@x". A placeholder inside a word joins its
    // neighbours, so "pre$FSpost" becomes "prepost".
    struct Case {
        const char16_t* args;
        std::vector<std::string> argv;
    } cases[] = {
        {u"$FF", {}},
        {u"a $FF b", {"a", "b"}},
        {u"$$FF", {"$FF"}},
        {u"$$", {"$"}},
        {u"@@x @FF", {"@x"}},
        {u"pre$FSpost $DC", {"prepost"}},
        {u"\"two words\" \"\" $MF", {"two words", ""}},
    };
    // Added in the order of the table, so the case at index i is started by the first program
    // command plus i in the loop below.
    for (const Case& c : cases) Program(u"p", script, c.args);
    AnswerYes();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Clears the record of the previous case, so that Wait can't return an old run as the
        // result of this one.
        recorder.Reset();
        ASSERT_TRUE(frame_->RouteCommand(CMainFrame::kCmdExternalProgramFirst + static_cast<UINT>(i)));
        const auto ran = recorder.Wait();
        ASSERT_TRUE(ran.has_value()) << platform::Utf16ToUtf8(cases[i].args);
        // The recorder reports the working folder before the arguments, and Program set that
        // folder to dir().
        std::vector<std::string> expected{dir().string()};
        expected.insert(expected.end(), cases[i].argv.begin(), cases[i].argv.end());
        EXPECT_EQ(*ran, expected) << platform::Utf16ToUtf8(cases[i].args);
    }

    // With a view, the view runs it on its selection: nothing starts here.
    NotingTab();
    // The noting view answers 1 to the external program message, so the frame takes the program as
    // run and starts nothing itself.
    recorder.Reset();
    ASSERT_TRUE(frame_->RouteCommand(CMainFrame::kCmdExternalProgramFirst));
    // There is no event to wait for when nothing should happen, so a fixed 200 ms gives a wrongly
    // started script time to leave its mark.
    QTest::qWait(200);
    EXPECT_FALSE(recorder.Ran());
}

TEST_F(MainFrameCommandsTest, TheProgramAndSessionMenusStopAt101EntriesAndFollowTheirStores)
{
    // Two entries more than the menus take, for programs and sessions alike. The ids 32873 to
    // 32973 count both ends, which makes 101.
    for (int i = 0; i < 103; ++i) Program(u"p" + platform::Utf8ToUtf16(std::to_string(i)), u"/bin/true", u"");
    for (int i = 0; i < 103; ++i) {
        auto session = std::make_shared<TwkSession>();
        session->name = u"s" + platform::Utf8ToUtf16(std::to_string(i));
        sys_.sessions.Append(session);
    }
    QMenu* tools = MenuOf(frame_->menuBar(), QStringLiteral("ツール(&T)"));
    ASSERT_NE(tools, nullptr);
    QMenu* programs = frame_->ExternalProgramMenu();
    // The menu fills itself when it is about to open. It is never opened here, so the signal is
    // raised by hand.
    Q_EMIT programs->aboutToShow();
    const std::vector<UINT> ids = Ids(programs->actions());
    ASSERT_EQ(ids.size(), 101u);
    EXPECT_EQ(ids.front(), 32873u);
    EXPECT_EQ(ids.back(), 32973u);
    EXPECT_EQ(programs->actions().front()->text(), QStringLiteral("p0"));
    EXPECT_TRUE(frame_->IsCommandEnabled(32973));

    std::vector<UINT> listed;
    std::vector<QString> texts;
    // Reads the pop-up while it is being run. Separators are recorded in both lists as well, which
    // keeps texts and listed in step by index.
    platform::ui::SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* a : menu.actions()) {
            texts.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
            listed.push_back(a->data().toUInt());
        }
        return nullptr;
    });
    frame_->RouteCommand(CMainFrame::kCmdSessionMenu);
    // Two rows, the last session and a separator, stand before the 101 sessions. The first session
    // thus sits at index 2 with id 33606, and the last id is 33606 + 100 = 33706.
    ASSERT_EQ(texts.size(), 2u + 101u);
    EXPECT_EQ(texts[0], QStringLiteral("前回終了時のセッション"));
    EXPECT_EQ(listed[0], 33605u);
    EXPECT_EQ(texts[1], QStringLiteral("-"));
    EXPECT_EQ(texts[2], QStringLiteral("s0"));
    EXPECT_EQ(listed[2], 33606u);
    EXPECT_EQ(listed.back(), 33706u);
}

// ---- Manage dialogs

TEST_F(MainFrameCommandsTest, AManageDialogsOkIsAnnouncedToTheViewsThenThePanesAndItsCancelToNobody)
{
    // The filter and pane listeners and the noting view write to the same list, so the order
    // between the views and the panes can be compared, not just who heard the message.
    ListenOnPanes();
    NotingTab();
    struct Case {
        UINT command;
        UINT announced;  // 0: nothing
    } cases[] = {
        {32864, TwkMsgUpdateTheme},
        {32867, TwkMsgUpdateFilters},
        {32868, TwkMsgUpdateSmartTags},
        {32870, TwkMsgUpdateExternalPrograms},
        {32974, TwkMsgUpdateKeyMap},
        {32977, TwkMsgUpdateVirtualFolders},
        {33585, TwkMsgUpdateFonts},
        {33601, TwkMsgUpdateFavorites},
        {33713, 0},
        {32975, 0},
    };
    for (const Case& c : cases) {
        for (int answer : {IDCANCEL, IDOK}) {
            // Drops what the windows heard earlier, such as messages from making the tab or from
            // the previous case, so that the comparison covers one command alone.
            heard_.clear();
            util::SetManageDialog(c.command, [answer](QWidget*) { return answer; });
            ASSERT_TRUE(frame_->RouteCommand(c.command));
            std::vector<std::string> expected;
            if (answer == IDOK && c.announced) {
                const std::string m = ":" + std::to_string(c.announced);
                // The order is part of the expectation: first the view, then the filter window,
                // then the panes from 413 to 444. A cancel, or a command with 0 in the table, has
                // to leave the list empty.
                expected = {"view" + m, "filter" + m, "413" + m, "414" + m, "420" + m, "443" + m, "444" + m};
            }
            EXPECT_EQ(heard_, expected) << c.command << " " << answer;
        }
    }

    // The options command runs the options dialog; cancelled, nobody hears of it.
    bool optionsShown = false;
    // No replacement dialog is set for the options command up to here, so the frame builds its
    // real one and hands it to this runner.
    platform::ui::SetDialogRunner([&](QDialog& d) {
        optionsShown = dynamic_cast<TwkOptionDlg*>(&d) != nullptr;
        return static_cast<int>(QDialog::Rejected);
    });
    heard_.clear();
    ASSERT_TRUE(frame_->RouteCommand(CMainFrame::kCmdOption));
    EXPECT_TRUE(optionsShown);
    EXPECT_TRUE(heard_.empty());

    // The options dialog's OK goes to the panes, the views and the filter window once more.
    heard_.clear();
    util::SetManageDialog(CMainFrame::kCmdOption, [](QWidget*) { return IDOK; });
    ASSERT_TRUE(frame_->RouteCommand(CMainFrame::kCmdOption));
    const std::string o = ":" + std::to_string(TwkMsgUpdateOptions);
    // The filter window stands in this list twice, at the start and at the end, with the panes and
    // the view between. A single broadcast in the order of the table above would not match.
    EXPECT_EQ(heard_, (std::vector<std::string>{"filter" + o, "413" + o, "414" + o, "420" + o, "443" + o, "444" + o, "view" + o, "filter" + o}));

    // The program manager's OK rebuilds the program menu before anyone hears of the change.
    Program(u"first", u"/bin/true", u"");
    size_t listedWhenAnnounced = 0;
    NotingView::onMessage = [&](UINT msg, LPARAM) {
        // Counts the entries at the moment the view hears the message. Looking only after the
        // command had returned would not show which of the two came first.
        if (msg == TwkMsgUpdateExternalPrograms) listedWhenAnnounced = frame_->ExternalProgramMenu()->actions().size();
    };
    // The replacement dialog adds a program the way a user would and answers OK. With "first"
    // stored before, a menu rebuilt in time holds 2 entries when the announcement arrives.
    util::SetManageDialog(CMainFrame::kCmdManageExternalProgram, [this](QWidget*) {
        Program(u"second", u"/bin/true", u"");
        return IDOK;
    });
    ASSERT_TRUE(frame_->RouteCommand(CMainFrame::kCmdManageExternalProgram));
    EXPECT_EQ(listedWhenAnnounced, 2u);
}

// ---- Sessions and addresses

TEST_F(MainFrameCommandsTest, SessionsAndTheLastSessionOpenTheirAddressesInOrderBlanksIncluded)
{
    RegisterFolderKinds();
    // Names with blanks are used to show that an address passes whole through the session, the
    // stored last session and the typed address.
    for (const char* name : {"a folder", "b", "c d"}) fs::create_directories(dir() / name);
    const auto address = [&](const char* name) { return platform::Utf16ToUtf8(CTwkDoc::AddressOfDirectory((dir() / name).u16string())); };
    auto session = std::make_shared<TwkSession>();
    session->name = u"work";
    // The order is neither alphabetical nor that of creation, so sorted tabs would fail the
    // comparison.
    for (const char* name : {"c d", "a folder", "b"}) session->addresses.push_back(platform::Utf8ToUtf16(address(name)));
    // An empty session without a name takes the first place, so "work" is the second entry and a
    // choice that always opened the first one would show.
    sys_.sessions.Append(std::make_shared<TwkSession>());
    sys_.sessions.Append(session);

    // Chosen from the sessions pop-up.
    platform::ui::SetMenuRunner([](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == QStringLiteral("work")) return a;
        return nullptr;
    });
    ASSERT_TRUE(frame_->RouteCommand(CMainFrame::kCmdSessionMenu));
    EXPECT_EQ(Addresses(), (std::vector<std::string>{address("c d"), address("a folder"), address("b")}));

    // The last session, stored at the close, comes back the same.
    frame_->CloseAllTabs();
    util::SaveLastSession({platform::Utf8ToUtf16(address("a folder")), platform::Utf8ToUtf16(address("c d"))});
    ASSERT_TRUE(frame_->RouteCommand(CMainFrame::kCmdOpenLastSession));
    EXPECT_EQ(Addresses(), (std::vector<std::string>{address("a folder"), address("c d")}));

    // An address asked for opens in the active tab; cancelled, nothing changes; without a tab it
    // opens in a new one.
    std::optional<QString> answer;
    // Reads answer by reference, so later lines change the reply without setting a new asker. An
    // empty optional plays the cancelled question.
    platform::ui::SetTextAsker([&](QWidget*, const QString&, const QString&, const QString&) { return answer; });
    // Sets the reply and asks once directly, to learn the address text made from that path. The
    // command that follows asks again, gets the same reply and should arrive at the same address.
    const auto asked = [&](const char* name) {
        answer = QString::fromStdString((dir() / name).string());
        return platform::Utf16ToUtf8(util::AskAddress(33548));
    };
    const std::string b = asked("b");
    ASSERT_FALSE(b.empty());
    // The second tab is active after the restore, so "b" replaces "c d" while "a folder" stays in
    // the first one.
    ASSERT_TRUE(frame_->RouteCommand(33548));
    EXPECT_EQ(Addresses(), (std::vector<std::string>{address("a folder"), b}));
    answer.reset();
    ASSERT_TRUE(frame_->RouteCommand(33548));
    EXPECT_EQ(Addresses(), (std::vector<std::string>{address("a folder"), b}));
    frame_->CloseAllTabs();
    const std::string cd = asked("c d");
    ASSERT_TRUE(frame_->RouteCommand(33548));
    EXPECT_EQ(Addresses(), (std::vector<std::string>{cd}));
}

// ---- The Trash

TEST_F(MainFrameCommandsTest, EmptyingTheTrashAsksFirstAndSaysHowItWent)
{
    // The Trash folder of the XDG layout then lies at data/Trash in the test's folder, so files
    // already in the user's Trash are out of reach.
    env_.Set("XDG_DATA_HOME", (dir() / "data").string());
    // An empty list means that no other volume's trash folder is looked at. That differs from
    // nullopt, which TearDown uses to take the setting back.
    platform::shell::SetTrashTopDirs(std::vector<std::string>{});
    const fs::path trash = dir() / "data" / "Trash";
    const auto trashOne = [&](const char* name) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is moved.
        std::ofstream(dir() / name) << name;
        return platform::shell::MoveToTrash((dir() / name).string());
    };
    ASSERT_TRUE(trashOne("kept"));
    std::vector<std::pair<QString, UINT>> boxes;
    int answer = IDNO;
    // The answer is captured by reference, so the same runner says no in the first round and yes
    // in the later ones.
    platform::ui::SetMessageBoxRunner([&](QWidget*, const QString& text, const QString&, UINT style) {
        boxes.emplace_back(text, style);
        return answer;
    });
    std::vector<std::u16string> logged;
    SetLogSink([&](const std::u16string& text) { logged.push_back(text); });

    ASSERT_TRUE(frame_->RouteCommand(CMainFrame::kCmdEmptyTrash));
    // After a no there is just the question and no box with a result, and the trashed file is
    // still in place.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(fs::is_empty(trash / "files"));

    answer = IDYES;
    boxes.clear();
    ASSERT_TRUE(frame_->RouteCommand(CMainFrame::kCmdEmptyTrash));
    EXPECT_TRUE(fs::is_empty(trash / "files"));
    EXPECT_TRUE(fs::is_empty(trash / "info"));
    // The first box is the question and the second tells the outcome, so the message is looked up
    // at index 1.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].first, QStringLiteral("ゴミ箱の中身を空にしました。"));

    // Something that stays is a failure: logged and shown with the error icon.
    ASSERT_TRUE(trashOne("stuck"));
    // The Trash needs its info folder, so a plain file of the same name makes the emptying fail.
    // This comes after trashOne, which needs a working Trash to put the file in.
    fs::rename(trash / "info", trash / "info.moved");
    std::ofstream(trash / "info") << "not a folder";
    boxes.clear();
    ASSERT_TRUE(frame_->RouteCommand(CMainFrame::kCmdEmptyTrash));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].first, QStringLiteral("ゴミ箱の中身を空にすることができませんでした。"));
    EXPECT_EQ(boxes[1].second & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(std::find(logged.begin(), logged.end(), u"ErrMsg: ゴミ箱の中身を空にすることができませんでした。"), logged.end());
    SetLogSink({});
}

// ---- The visual style

TEST_F(MainFrameCommandsTest, TheVisualStyleIsAppliedStoredAndShownAsTheCheckedOneAfterARestart)
{
    EXPECT_EQ(frame_->ApplicationLook(), CMainFrame::kDefaultLook);
    // Kept from the default look, to show further down that look 212 changes the palette as well
    // as the style.
    const QColor blueHighlight = QApplication::palette().color(QPalette::Highlight);
    ASSERT_TRUE(frame_->RouteCommand(212));
    // A fresh QSettings object reads the stored value, so this checks the profile and not the
    // frame's own memory.
    EXPECT_EQ(QSettings(QStringLiteral("tarnwick software"), QStringLiteral("Tarnwick2")).value(QStringLiteral("ApplicationLook")).toUInt(), 212u);
    EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
    EXPECT_NE(QApplication::palette().color(QPalette::Highlight), blueHighlight);
    ASSERT_TRUE(frame_->RouteCommand(210));
    EXPECT_EQ(QApplication::style()->name(), QStringLiteral("windows"));
    ASSERT_TRUE(frame_->RouteCommand(213));

    // Only the stored number links the two frames: the first is destroyed before the second reads
    // its look.
    MakeFrame();  // the next start
    EXPECT_EQ(frame_->ApplicationLook(), 213u);
    QMenu* view = MenuOf(frame_->menuBar(), QStringLiteral("表示(&V)"));
    ASSERT_NE(view, nullptr);
    QMenu* looks = nullptr;
    // The submenu is found by having a menu at all and not by its title. If the view menu held
    // several, the last one would be taken.
    for (QAction* a : view->actions())
        if (a->menu()) looks = a->menu();
    ASSERT_NE(looks, nullptr);
    // The check marks are brought up to date when the menu is about to open, so the signal has to
    // come before they are read.
    Q_EMIT looks->aboutToShow();
    std::vector<UINT> checked;
    for (QAction* a : looks->actions())
        if (a->isChecked()) checked.push_back(a->data().toUInt());
    // Comparing the whole list also shows that no other look is still checked.
    EXPECT_EQ(checked, std::vector<UINT>{213});
    EXPECT_EQ(Ids(looks->actions()), (std::vector<UINT>{210, 211, 212, 213, 214, 215, 216, 217, 218}));
}

// ---- Menus and tool bars

TEST_F(MainFrameCommandsTest, MenusAndToolBarsCarryTheirCommandsAndFollowTheRoutesAnswers)
{
    const std::vector<QToolBar*>& bars = frame_->ToolBars();
    ASSERT_EQ(bars.size(), 5u);
    EXPECT_EQ(Ids(bars[0]->actions()),
              (std::vector<UINT>{57601, 57600, 57602, 437, 32792, 33711, 57635, 57634, 57637, 32831, 33603, 32837, 32839, 32838, 32840, 32842,
                                 32843, 32841, 32844, 32845, 32819, 32820, 32821, 32822, 33547, 32824, 32997, 32834, 32832, 33594, 57664}));
    EXPECT_EQ(Ids(bars[1]->actions()), (std::vector<UINT>{32852, 32854, 32853}));
    EXPECT_EQ(Ids(bars[2]->actions()), (std::vector<UINT>{32988, 32989, 32995}));
    EXPECT_EQ(Ids(bars[3]->actions()), (std::vector<UINT>{33587, 33005, 33006, 33013, 33007, 33008, 33009}));
    EXPECT_EQ(Ids(bars[4]->actions()), (std::vector<UINT>{32857, 32865, 32866}));
    for (QToolBar* bar : bars)
        for (QAction* a : bar->actions())
            if (!a->isSeparator()) EXPECT_FALSE(a->icon().isNull()) << a->data().toUInt();

    // Every entry of every menu: enabled exactly when the route has a handler for it. A tab whose
    // view registered "copy" only.
    CChildFrame* tab = NotingTab();
    tab->GetViewServer()->commandMap.Register(u"copy", [] {});
    std::vector<QMenu*> menus;
    for (QAction* top : frame_->menuBar()->actions())
        if (top->menu()) menus.push_back(top->menu());
    size_t entries = 0;
    std::map<UINT, bool> state;
    // Walks by index because submenus are appended to the vector during the loop, which would
    // invalidate iterators. They are visited after the top menus, so nested levels are covered
    // too.
    for (size_t i = 0; i < menus.size(); ++i) {
        // The enabled states are set when a menu is about to open. The matching aboutToHide below
        // closes the round as a real menu would.
        Q_EMIT menus[i]->aboutToShow();
        for (QAction* a : menus[i]->actions()) {
            if (a->menu()) menus.push_back(a->menu());
            if (a->isSeparator() || a->menu()) continue;
            ++entries;
            state[a->data().toUInt()] = a->isEnabled();
        }
        Q_EMIT menus[i]->aboutToHide();
    }
    // Guards the checks that follow against a walk that found hardly anything.
    EXPECT_GT(entries, 80u);
    // clang-format off
    const std::pair<UINT, bool> expected[] = {
        {57634, true}, {57635, false}, {57637, false}, {32839, false}, {33005, true}, {33011, true},
        {57600, true}, {57602, true}, {437, true}, {33711, true}, {33605, true}, {32848, true},
        {32857, true}, {32858, true}, {32864, true}, {33601, false}, {131, true}, {33548, true},
        {210, true}, {33597, true}, {57664, true}, {33594, true},
    };
    // clang-format on
    for (const auto& [id, enabled] : expected) {
        // The map's operator[] would add a missing id as disabled, and an entry expected to be
        // disabled would then pass although no menu has it. So its presence is asserted first.
        ASSERT_TRUE(state.count(id)) << id;
        EXPECT_EQ(state[id], enabled) << id;
    }
    // The images of the menu-image table.
    QMenu* file = MenuOf(frame_->menuBar(), QStringLiteral("ファイル(&F)"));
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->actions().front()->icon().isNull());  // 57600 -> image 0

    // The tool bars follow too once the frame shows.
    frame_->show();
    frame_->UpdateCommandStates();
    // Returns null for an id that is not on the first tool bar. The uses below rely on ids from
    // the list checked at the top of this test.
    const auto find = [&](UINT id) -> QAction* {
        for (QAction* a : bars[0]->actions())
            if (a->data().toUInt() == id) return a;
        return nullptr;
    };
    EXPECT_TRUE(find(57634)->isEnabled());
    EXPECT_FALSE(find(57635)->isEnabled());
    // Copy and close-tab lose their handler with the last tab, while 57600 belongs to the
    // application and stays enabled.
    frame_->CloseAllTabs();
    frame_->UpdateCommandStates();
    EXPECT_FALSE(find(57634)->isEnabled());
    EXPECT_FALSE(find(57602)->isEnabled());
    EXPECT_TRUE(find(57600)->isEnabled());

    // Triggered, an entry posts its command to the frame.
    find(57600)->trigger();
    EXPECT_TRUE(PumpUntil([&] { return frame_->ChildFrames().size() == 1; }));
}

// ---- Keys of the global key map

TEST_F(MainFrameCommandsTest, AKeyOfTheGlobalKeyMapRunsItsFrameCommandOrExternalProgram)
{
    const twk_test::ArgvRecorder recorder(dir());
    Program(u"tool", recorder.Script().u16string(), u"bound \"by key\"", u"run-tool");
    TwkKeyMap keys;
    // One object serves both bindings, so each Parse has to succeed before its result is inserted.
    // The key presses below show "C-" to be the Control key.
    libqz::qzKeySequence sequence;
    ASSERT_TRUE(libqz::qzKeySequence::Parse(u"C-t", sequence));
    keys.Insert(u"new-tab", sequence);
    ASSERT_TRUE(libqz::qzKeySequence::Parse(u"C-r", sequence));
    keys.Insert(u"run-tool", sequence);
    TwkKeyHandler handler(keys, commands_);
    handler.SetInitialised(true);
    const platform::WindowHandle frameWindow = frame_->Handle();
    // A program bound to a key comes back as an id and is posted to the frame as a command, so it
    // takes the same route as a choice from the menu.
    handler.SetUserTools(&sys_.userTools, [frameWindow](uint32_t id) { platform::PostMessage(frameWindow, WM_COMMAND, id, 0); });
    AttachKeyHandler(&handler);
    platform::ui::KeyRouter::Install();
    AnswerYes();

    frame_->show();
    frame_->activateWindow();
    // Keys are routed by focus, and a widget can hold focus only while its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    QWidget* tabArea = frame_->findChild<QWidget*>(QStringLiteral("MdiClient"));
    ASSERT_NE(tabArea, nullptr);
    // With no tab open there is no folder view to take the keys, so the tab area itself is
    // focused. This shows that the global map works without a tab.
    tabArea->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == tabArea; }));
    QTest::keyClick(tabArea, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(frame_->ChildFrames().size(), 1u);

    frame_->CloseAllTabs();
    // Closing the tab moves the focus back to the tab area, but not necessarily at once. The
    // second key has to wait for it.
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == tabArea; }));
    QTest::keyClick(tabArea, Qt::Key_R, Qt::ControlModifier);
    const auto ran = recorder.Wait();
    ASSERT_TRUE(ran.has_value());
    // The working folder, then the program's own arguments. The quotes keep "by key" together as
    // one argument.
    EXPECT_EQ(*ran, (std::vector<std::string>{dir().string(), "bound", "by key"}));
}

// ---- Viewer texts and the update check

TEST_F(MainFrameCommandsTest, TheImageViewersTextReachesTheStatusBar)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const fs::path file = dir() / "red.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
    frame_->NewTab();
    CChildFrame* tab = frame_->ActiveChildFrame();
    ASSERT_TRUE(tab->OpenViewer(CChildFrame::FindViewerClass(CChildFrame::kCmdImageViewer)));
    auto* viewer = dynamic_cast<TwkImageViewer*>(tab->GetViewer());
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->LoadFile(file.u16string()));
    QLabel* pane = nullptr;
    // The label is recognised by its width of 250. The maximum width counts as well, because the
    // frame is not shown here and its layout may not have set the real width yet.
    for (QLabel* label : frame_->statusBar()->findChildren<QLabel*>())
        if (label->width() == 250 || label->maximumWidth() == 250) pane = label;
    ASSERT_NE(pane, nullptr);
    // Without this check, two empty texts would be equal and the comparison below would prove
    // nothing.
    EXPECT_FALSE(viewer->StatusText().isEmpty());
    EXPECT_EQ(pane->text(), viewer->StatusText());
}

TEST_F(MainFrameCommandsTest, ANewerVersionOnTheUpdateServerShowsTheNoticeBar)
{
    // A proxy named in the environment could divert the request away from the test's own server.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) env_.Unset(name);
    twk_test::HttpTestServer server;
    ASSERT_TRUE(server.Started());
    twk_test::HttpAnswer answer;
    answer.body = "<tarnwick><version>99.0.0</version></tarnwick>";
    server.Set(TwkCheckUpdateJob::kVersionPath, answer);
    // The job takes its host from this setting and adds the version path itself, so the URL is
    // stored without a path and before the job runs.
    util::SetConfigString(TwkCheckUpdateJob::kHostKey, platform::Utf8ToUtf16(server.Url("")));
    frame_->show();
    // Hidden although the frame is shown, so the bar becoming visible later is the work of the
    // job. The frame has to be shown for that check, since isVisible also depends on the parents.
    ASSERT_TRUE(frame_->UpdateBar()->isHidden());
    auto job = libqz::qzAdopt(TwkCheckUpdateJob::Make(frame_->Handle()));
    // The job runs on a thread of its own while join blocks this one, so it may not wait for the
    // GUI thread. What it posts to the frame is handled only in the PumpUntil that follows.
    std::thread runner([&] { job->Run(); });
    runner.join();
    EXPECT_TRUE(PumpUntil([&] { return frame_->UpdateBar()->isVisible(); }));
    EXPECT_TRUE(frame_->IsCommandChecked(CMainFrame::kCmdUpdateBar));
}

}  // namespace
