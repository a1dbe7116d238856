#pragma once
// The program's main window: the tab area (one CChildFrame per tab), the menu bar, five tool bars,
// a two-pane status bar, the hidden update notice bar and five docking panes. It opens tabs (new,
// on a directory, on addresses), relays broadcasts to the panes and every view, keeps the list of
// open progress dialogs and runs the shut-down sequence when the window closes.
//
// Messages on the frame's message window (Handle(), user-interface thread; each answers 0):
//   32815 cMsgDlgClose: destroys the progress dialog in lParam when it is one of the list;
//   32803 TwkMsgOpenFile: a path handed over by a later start opens in a new tab (directories only);
//   32771 TwkMsgCloseCmdBar: the shown command bar closes and the active tab's view takes the focus;
//   32772 TwkMsgExecCmdBarCommand: the command line's typed text runs (see ExecuteTypedCommand);
//   WM_COMMAND: the command bars' controls (1083, 1084, 1078, 1076, and 1081 with EN_CHANGE) go on
//     to the shown bar as its own messages (32773, 32778, 32774, 32776, 32777), and nowhere while no
//     bar is shown; every other command takes the command route (RouteCommand).
//
// The command route, for menus, tool bars, keys and posted commands alike: the active tab first
// (its viewer commands and the commands of its command table), then the frame's own commands (see
// CMainFrame_Commands.cpp), then the application's (about, new tab, open, the web pages, the
// updater). The same route answers whether a menu or tool-bar entry is enabled: an id nobody
// handles is disabled. The ids of the tab-switching names (432-436, 439), which no tab handles,
// run those names in the application's command map.
//
// Command bars: one at a time, above the tab area. Showing one hides the current one first; hiding
// raises 32771 on the command-bar signal, drops every receiver, and resets twk.cmdbar.input.focus.
//
// The menu signal: 1001 (a popup of the menu bar is about to show; payload: its QMenu*) and 1002
// (for each of its commands without an image; payload: a TwkMenuImageRequest a receiver may fill).
// When the menu-owner popup a receiver opened closes, every receiver of the menu signal is dropped.
//
// The library, job, property and log panes' windows are made with their docks and hear broadcasts from the
// start; the other docks hold an empty widget until their windows exist, and a pane hears broadcasts
// once its window is registered with SetPaneWindow. The job and log group starts hidden (the frame's
// pane menu shows it). The log facade's 32792 to the frame goes on to the log pane.

#include "libqz/qzSignal.h"
#include "ui/shell/TwkPlainFrame.h"
#include "ui/base/TwkUtil_Tabs.h"
#include "ui/view/TwkXCmdBarHost.h"

#include <QList>
#include <QPointer>

#include <optional>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QDockWidget;
class QFrame;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class QToolBar;
class QVBoxLayout;

namespace twk {

class CChildFrame;
class CTwkDoc;
class TwkCommandBar;
class TwkCommandCmdBar;
class TwkCommandMap;
class TwkFilterToolWindow;
class TwkInputCmdBar;
class TwkMdiClient;
class TwkProgressDialogList;
class TwkSearchCmdBar;

// The payload of 1002 on the menu signal: a receiver sets the image (in the program's image list)
// of the command; -1 draws none.
struct TwkMenuImageRequest {
    uint32_t command = 0;
    int32_t image = -1;
};

class CMainFrame : public TwkPlainFrame, public util::TwkXTabHost, public TwkXCmdBarHost {
public:
    // The docking panes' control ids, in broadcast order.
    static constexpr int kPaneLibrary = 413;
    static constexpr int kPaneFolderTree = 414;
    static constexpr int kPaneJob = 420;
    static constexpr int kPaneProperty = 443;
    static constexpr int kPaneLog = 444;
    static constexpr std::array<int, 5> kPaneIds{kPaneLibrary, kPaneFolderTree, kPaneJob, kPaneProperty, kPaneLog};
    static constexpr int kUpdateBarId = 221;
    static constexpr UINT kCmdUpdateBar = 221;
    static constexpr UINT kCmdUpdate = 33597;
    static constexpr UINT kCmdOpenLastSession = 33605;
    static constexpr UINT kCmdWindowManager = 131;
    static constexpr UINT kCmdHideCmdBar = 491;
    static constexpr UINT kCmdGotoTab = 439;
    static constexpr UINT kCmdSaveSession = 33711;
    static constexpr int kDefaultTabWidthMax = 120;
    // The frame's commands (menus, tool bars, the named commands).
    static constexpr UINT kCmdNewTab = 57600;   // the application's
    static constexpr UINT kCmdOpenTab = 57601;  // the application's: the open-address menu
    static constexpr UINT kCmdCloseTab = 57602;
    static constexpr UINT kCmdCloseAllTabs = 437;
    static constexpr UINT kCmdEmptyTrash = 32848;
    static constexpr UINT kCmdInputCommand = 32857;
    static constexpr UINT kCmdOption = 32858;
    static constexpr UINT kCmdManageTheme = 32864;
    static constexpr UINT kCmdOpenExplorer = 32865;
    static constexpr UINT kCmdOpenPrompt = 32866;
    static constexpr UINT kCmdManageFilter = 32867;
    static constexpr UINT kCmdManageSmartTag = 32868;
    static constexpr UINT kCmdManageExternalProgram = 32870;
    static constexpr UINT kCmdManageKeyMap = 32974;
    static constexpr UINT kCmdCommandList = 32975;
    static constexpr UINT kCmdManageVirtualFolder = 32977;
    static constexpr UINT kCmdManageFont = 33585;
    static constexpr UINT kCmdManageFavorite = 33601;
    static constexpr UINT kCmdManageSession = 33713;
    static constexpr UINT kCmdSessionMenu = 32792;
    // Menus of programs and sessions hold at most 101 entries: the ids after them belong to other
    // commands.
    static constexpr UINT kCmdExternalProgramFirst = 32873;
    static constexpr UINT kCmdExternalProgramLast = 32973;
    static constexpr UINT kCmdSessionFirst = 33606;
    static constexpr UINT kCmdSessionLast = 33706;
    static constexpr UINT kCmdOpenAddressFirst = 33548;
    static constexpr UINT kCmdOpenAddressLast = 33565;
    // The visual styles 210-218, kept in the profile value "ApplicationLook".
    static constexpr UINT kCmdLookFirst = 210;
    static constexpr UINT kCmdLookLast = 218;
    static constexpr UINT kDefaultLook = 215;
    // Asked before the Trash is emptied.
    static constexpr const char16_t* kAskEmptyTrash = u"ゴミ箱を空にします。よろしいですか？";

    CMainFrame();
    ~CMainFrame() override;

    // The program's one main frame while it is open (cleared when its close begins); null otherwise.
    static CMainFrame* Get();
    // The captions the frame shows as soon as it is shown (its menus' and panes'), in one text.
    static QString CaptionText();
    // The menu bar's menus from left to right.
    static const std::vector<QString>& MenuTitles();

    // ---- Tabs
    // A new tab on a new document (its OnNewDocument decides where it starts).
    void NewTab() override;
    // A new tab on an existing directory; null for anything else (nothing is opened).
    CChildFrame* OpenDirectoryTab(const std::u16string& path);
    // One new tab per address that some folder kind opens, each navigating there; the others are
    // logged and get no tab.
    void OpenAddressesInTabs(const std::vector<std::u16string>& addresses);
    // The tabs in tab order, and the current one (null without tabs).
    std::vector<CChildFrame*> ChildFrames() const;
    CChildFrame* ActiveChildFrame() const;
    // Closes one tab: its view hears 32798, then the frame and its document go.
    void CloseTab(CChildFrame* frame);
    // Go-to-tab: the tab chooser with one selectable row per tab; OK makes the first chosen tab
    // current.
    void GotoTab();
    // Save-session: the session-saving dialog, which stores by itself.
    void SaveSession();

    // The start: a path on the command line opens in a tab; otherwise the last session's tabs, or
    // one new tab (at the home folder when no home address is set).
    bool ProcessShellCommand(const platform::process::CommandLineInfo& info) override;

    // ---- Commands
    // What the application object adds: its command map (the frame registers its named commands
    // there) and its own commands, asked after the tab's and the frame's.
    struct AppCommands {
        TwkCommandMap* map = nullptr;
        std::function<bool(UINT id)> run;      // runs the id; false when it is not the application's
        std::function<bool(UINT id)> handles;  // whether the id is the application's
    };
    // Installs them and registers the frame's named commands (the map emptied first).
    void SetAppCommands(AppCommands app);
    void RegisterFrameCommands();
    // The command route (see the header comment); false when nobody handles the id.
    bool RouteCommand(UINT id);
    // The route's answer for a menu or tool-bar entry: enabled, and checked (the visual style, the
    // update notice bar).
    bool IsCommandEnabled(UINT id) const;
    bool IsCommandChecked(UINT id) const;
    // Brings the tool bars' entries up to date (menus are brought up to date as they open).
    void UpdateCommandStates();
    void UpdateCommandStates(const QList<QAction*>& actions);

    // The frame's commands.
    void ActivateNextTab(bool previous);
    void CloseAllTabs();
    // The command line's text: the active tab's command map, else the first external program with
    // that command name (on the active view's selection), else the application's command map. An
    // empty text does nothing.
    void ExecuteTypedCommand(const std::u16string& text);
    // External program n: on the active view's selection when there is a view that takes it, else
    // started without a selection.
    void RunExternalProgram(size_t index);
    // Asks for an address of the command's kind and opens it in the active tab, or a new one.
    void OpenAddress(UINT command);
    void OpenSession(size_t index);
    void OpenLastSession();
    // The sessions pop-up: the last session, a separator, then the saved sessions.
    void ShowSessionMenu();
    void EmptyRecycleBin();
    void OpenExplorer();
    void OpenPrompt();
    // A manage dialog (or the options dialog, or the command list) by its command; on OK its
    // announcement goes to every view, then to the panes.
    void RunManageDialog(UINT command);
    // The visual style: Qt's "Windows" style for 210, "Fusion" with a palette of its own for 211-218.
    void SetApplicationLook(UINT id);
    UINT ApplicationLook() const { return look_; }
    // The stored style (the default when none or another number is stored).
    static UINT StoredLook();
    // One entry per external program (at most 101), store order, ids from 32873.
    void BuildExternalProgramMenu();
    QMenu* ExternalProgramMenu() const { return externalMenu_; }
    // Fills a menu with the last session, a separator and the saved sessions (at most 101).
    void FillSessionMenu(QMenu& menu);
    // The open-address menu at a screen point; the chosen entry opens its address.
    void ShowOpenAddressMenu(const QPoint& at) override;

    // ---- Broadcasts
    // Sends msg (wParam 0, lParam) to the filter window (when there is one), then the library,
    // folder-tree, job, property and log panes.
    void BroadcastToPanes(UINT msg, LPARAM lParam);
    // The panes, then every view of every tab, then the filter window once more. Before the options
    // broadcast (32801) the frame applies the options it reads itself (ApplyOptions).
    void Broadcast(UINT msg) override;
    // The largest tab width (twk.tab_width_max) to the tab bar and the viewer position of the core to
    // every open tab.
    void ApplyOptions();
    // The window a pane (or the filter window, id 0) hears broadcasts on; 0 removes it.
    void SetPaneWindow(int paneId, platform::WindowHandle window);
    void SetFilterWindow(platform::WindowHandle window) { filterWindow_ = window; }

    // Posts TwkMsgUpdateLog to the log pane; any thread.
    void PostUpdateLog();

    // ---- Command bars (TwkXCmdBarHost)
    void ShowQSearchCmdBar() override;
    void ShowISearchCmdBar() override;
    void ShowInputCmdBar() override;
    void ShowCommandCmdBar();
    void ShowSlideCmdBar();
    // A receiver that also gets the event's payload (the slider's position pointer, the input
    // bar's tag); dropped like the others.
    void ConnectCmdBarPayload(const void* owner, std::function<void(uint32_t code, void* payload)> receiver);
    void ConnectCmdBarEvent(const void* owner, std::function<void(uint32_t code)> receiver) override;
    void DisconnectCmdBarEvent(const void* owner) override;
    TwkSearchBarValues CurrentSearchBar() const override;
    void SetSearchBarStatus(const std::u16string& text) override;
    void SetInputBarLabel(const std::u16string& label) override;
    void SetInputBarTag(uint32_t tag) override;
    TwkInputBarValues CurrentInputBar() const override;
    // Raises 32771 on the command-bar signal, drops every receiver and destroys the shown bar.
    void HideCommandBar();
    TwkCommandBar* CommandBar() const { return cmdBar_; }

    // ---- The menu signal
    libqz::qzSignal::Handle ConnectMenuEvent(libqz::qzSignal::Slot receiver);
    void DisconnectMenuEvent(libqz::qzSignal::Handle handle);
    // A popup a receiver opened: when it closes, every receiver of the menu signal is dropped.
    void SetMenuOwnerPopup(QMenu* popup);
    // What happens when a popup shows (1001, then 1002 for its commands without an image) and closes.
    void OnShowPopupMenu(QMenu* popup);
    void OnClosePopupMenu(QMenu* popup);

    // ---- The filter tool window (made on first use, then shown)
    void ShowFilterWindow();
    QWidget* FilterWindow() const;

    // ---- The window-manager dialog: the tabs, to activate or close
    void ShowWindowManager();

    // ---- Progress dialogs (owned from here on; destroyed on 32815 or at shut-down)
    void AddProgressDialog(QWidget* dialog);
    void DestroyProgressDialogs();
    size_t ProgressDialogCount() const;
    // The list the views' file operations add their dialogs to (installed as the current one).
    TwkProgressDialogList& JobDialogs() { return *jobDialogs_; }
    // True while a progress dialog asks the user something (the close waits then).
    bool ProgressDialogAsks() const;

    // ---- Bars and panes
    QDockWidget* Pane(int paneId) const;
    QFrame* UpdateBar() const { return updateBar_; }
    void ShowUpdateNotice(bool show);
    void HideUpdateNotice() override { ShowUpdateNotice(false); }
    const std::vector<QToolBar*>& ToolBars() const { return toolBars_; }
    // The status bar's second pane (250 pixels), where viewers put their texts.
    void SetStatusPaneText(const QString& text);
    // A viewer's status text: pane 0 is the bar's message, pane 1 the 250-pixel pane.
    void SetStatusText(int pane, const QString& text);

    // ---- TwkXTabHost
    std::vector<platform::WindowHandle> AllViewWindows() const override;
    platform::WindowHandle ActiveViewWindow() const override;
    std::optional<std::u16string> ActiveFolderNameForParse() const override;
    QTabWidget* TabContainer() const override { return tabs_; }
    bool OpenAddressInNewTab(const std::u16string& address) override;
    bool OpenAddressInActiveTab(const std::u16string& address) override;

    // A quit signal: boxes nobody may answer are closed unanswered, running jobs are cancelled (they
    // remove their partial data) and waited for, and the window closes as on the user's close.
    void CloseOnQuitSignal() override;

protected:
    // The program's messages, and WM_COMMAND posted to the main window by other parts of the
    // program (command id in the low word, notification in the high word), which goes to OnCommand.
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The frame's commands: its own buttons and menus, the command bars' controls (with their
    // notification) and the posted ones.
    void OnCommand(UINT id, UINT notification = 0);
    // The frame's own commands; false for an id that is not the frame's.
    bool OnFrameCommand(UINT id);
    std::optional<bool> FrameCommandEnabled(UINT id) const;
    // TwkMsgExecCmdBarCommand: only while the command line is shown.
    void OnCmdBarCommand();
    void OpenPath(const std::u16string& path) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Applies a style without storing it (the stored one at creation).
    void ApplyLook(UINT id);
    void CreateBars();
    void CreateMenus();
    void CreateToolBars();
    // An action that posts its command to the frame (and carries the id as data), with the menu
    // image of the id when it has one.
    QAction* CommandAction(const QString& text, UINT id, QObject* parent);
    void CreatePanes();
    // The external-program and session menus are filled as they open: true for those.
    bool FillDynamicMenu(QMenu* popup);
    // Hides the current bar, shows the new one above the tab area and starts it.
    void ShowCommandBar(TwkCommandBar* bar);
    void OnCloseCmdBar();
    // Hands a bar's control command to the shown bar as its own message; false when none is shown.
    bool ForwardToCmdBar(UINT msg);
    // What a bar raises its events through: the command-bar signal.
    std::function<void(uint32_t code, uintptr_t payload)> Raiser();
    // What a bar runs its controls' commands through: OnCommand.
    std::function<void(int id, int notification)> Commander();
    TwkSearchCmdBar* SearchBar() const;
    TwkInputCmdBar* InputBar() const;
    void WatchMenu(QMenu* menu);
    CChildFrame* AddTab(std::unique_ptr<CTwkDoc> document);
    void UpdateTabLook(CChildFrame* frame);
    // The shut-down sequence; false when the user keeps the window open.
    bool OnClose();

    TwkMdiClient* mdiClient_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QVBoxLayout* centreColumn_ = nullptr;
    QFrame* updateBar_ = nullptr;
    QLabel* statusPane_ = nullptr;
    QMenu* externalMenu_ = nullptr;
    QTimer* commandStates_ = nullptr;
    AppCommands app_;
    UINT look_ = 0;
    std::vector<QToolBar*> toolBars_;
    std::array<QDockWidget*, 5> panes_{};
    std::array<platform::WindowHandle, 5> paneWindows_{};
    platform::WindowHandle filterWindow_ = 0;
    TwkFilterToolWindow* filterTool_ = nullptr;
    std::atomic<platform::WindowHandle> logPaneWindow_{0};
    TwkCommandBar* cmdBar_ = nullptr;
    libqz::qzSignal cmdBarSignal_;
    std::multimap<const void*, libqz::qzSignal::Handle> cmdBarReceivers_;
    libqz::qzSignal menuSignal_;
    std::vector<libqz::qzSignal::Handle> menuReceivers_;
    QPointer<QMenu> menuOwnerPopup_;
    std::vector<QPointer<QWidget>> progressDialogs_;
    std::unique_ptr<TwkProgressDialogList> jobDialogs_;
    QTimer* closeRetry_ = nullptr;
    bool closing_ = false;
    bool quitSignalled_ = false;  // closing for a quit signal: nothing is asked any more
};

}  // namespace twk
