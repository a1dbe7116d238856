#pragma once
// The program's main window: the tab area (one CChildFrame per tab), the menu bar, five tool bars,
// a two-pane status bar, the hidden update notice bar and five docking panes. It opens tabs (new,
// on a directory, on addresses), relays broadcasts to the panes and every view, keeps the list of
// open progress dialogs and runs the shut-down sequence when the window closes.
//
// Messages on the frame's message window (Handle(), user-interface thread; each answers 0):
//   32815 cMsgDlgClose: destroys the progress dialog in lParam when it is one of the list;
//   32803 TwkMsgOpenFile: a path handed over by a later start opens in a new tab (directories only);
//   WM_COMMAND 221: shows or hides the update notice bar; 33605: the last session in new tabs.
//
// The panes' own windows are built elsewhere; until then each dock holds an empty widget, and a pane
// hears broadcasts once its window is registered with SetPaneWindow.

#include "main/ui/TwkPlainFrame.h"
#include "util/ui/TwkUtil_Tabs.h"

#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QDockWidget;
class QFrame;
class QLabel;
class QTabWidget;
class QToolBar;

namespace twk {

class CChildFrame;
class CTwkDoc;

class CMainFrame : public TwkPlainFrame, public util::TwkXTabHost {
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
    static constexpr int kDefaultTabWidthMax = 120;

    CMainFrame();
    ~CMainFrame() override;

    // The program's one main frame while it is open (cleared when its close begins); null otherwise.
    static CMainFrame* Get();

    // ---- Tabs
    // A new tab on a new document (its OnNewDocument decides where it starts).
    void NewTab() override;
    // A new tab on an existing directory; null for anything else (nothing is opened).
    CChildFrame* OpenDirectoryTab(const std::u16string& path);
    // One new tab per address, each navigating there.
    void OpenAddressesInTabs(const std::vector<std::u16string>& addresses);
    // The tabs in tab order, and the current one (null without tabs).
    std::vector<CChildFrame*> ChildFrames() const;
    CChildFrame* ActiveChildFrame() const;
    // Closes one tab: its view hears 32798, then the frame and its document go.
    void CloseTab(CChildFrame* frame);

    // The start: a path on the command line opens in a tab; otherwise the last session's tabs, or
    // one new tab (at the home folder when no home address is set).
    bool ProcessShellCommand(const platform::process::CommandLineInfo& info) override;

    // ---- Broadcasts
    // Sends msg (wParam 0, lParam) to the filter window (when there is one), then the library,
    // folder-tree, job, property and log panes.
    void BroadcastToPanes(UINT msg, LPARAM lParam);
    // The panes, then every view of every tab, then the filter window once more.
    void Broadcast(UINT msg) override;
    // The window a pane (or the filter window, id 0) hears broadcasts on; 0 removes it.
    void SetPaneWindow(int paneId, platform::WindowHandle window);
    void SetFilterWindow(platform::WindowHandle window) { filterWindow_ = window; }

    // ---- Progress dialogs (owned from here on; destroyed on 32815 or at shut-down)
    void AddProgressDialog(QWidget* dialog);
    void DestroyProgressDialogs();
    size_t ProgressDialogCount() const;

    // ---- Bars and panes
    QDockWidget* Pane(int paneId) const;
    QFrame* UpdateBar() const { return updateBar_; }
    void ShowUpdateNotice(bool show);
    void HideUpdateNotice() override { ShowUpdateNotice(false); }
    const std::vector<QToolBar*>& ToolBars() const { return toolBars_; }
    // The status bar's second pane (250 pixels), where viewers put their texts.
    void SetStatusPaneText(const QString& text);

    // ---- TwkXTabHost
    std::vector<platform::WindowHandle> AllViewWindows() const override;
    platform::WindowHandle ActiveViewWindow() const override;
    std::optional<std::u16string> ActiveFolderNameForParse() const override;
    QTabWidget* TabContainer() const override { return tabs_; }
    bool OpenAddressInNewTab(const std::u16string& address) override;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OpenPath(const std::u16string& path) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateBars();
    void CreatePanes();
    CChildFrame* AddTab(std::unique_ptr<CTwkDoc> document);
    void UpdateTabLook(CChildFrame* frame);
    // The shut-down sequence; false when the user keeps the window open.
    bool OnClose();

    QTabWidget* tabs_ = nullptr;
    QFrame* updateBar_ = nullptr;
    QLabel* statusPane_ = nullptr;
    std::vector<QToolBar*> toolBars_;
    std::array<QDockWidget*, 5> panes_{};
    std::array<platform::WindowHandle, 5> paneWindows_{};
    platform::WindowHandle filterWindow_ = 0;
    std::vector<QPointer<QWidget>> progressDialogs_;
    bool closing_ = false;
};

}  // namespace twk
