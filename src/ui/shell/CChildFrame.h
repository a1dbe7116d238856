#pragma once
// The window of one tab. It lays the tab out with three flat splitters (the address, filter and
// control bars, 30 pixels each, above the work area; the work area holds the folder view and, to
// its right or below it, the viewer pane; the viewer pane holds the viewer's tool bar above the
// viewer), owns the tab's document and view server, replaces the folder view when another view
// kind is wanted, chooses the viewer by the focused item's extension, keeps the viewer's size in
// twk.viewer.size and routes the tab's menu commands to the named commands of its command map.
//
// Messages (Send, or platform::SendMessage to GetSafeHwnd(); user-interface thread):
//   32788 TwkMsgSetViewFocus: the folder view takes the keyboard focus;
//   32789 TwkMsgFocusItemChanged: lParam points to a TwkXItem* valid for the call only (always
//     sent, never posted); while a viewer is open a file item may change the viewer kind and is
//     handed on to the viewer.
// Every handler answers 0. Commands (the viewer commands and the tab command table) come through
// OnCommand.
//
// Destruction order: the folder view hears 32798 first, then the widgets go, then the document
// (which closes its folder while the view server still listens), then the view server.

#include <QIcon>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libqz/qzRefPtr.h"
#include "platform/base/win_types.h"
#include "platform/window/window.h"
#include "platform/window/wnd.h"
#include "core/items/TwkXFactory.h"
#include "ui/view/TwkViewServer.h"
#include "ui/view/TwkXBarHost.h"

namespace libqz {
class qzMfcFlatSplitterWnd;
}

namespace twk {

class CTwkDoc;
class TwkToolBarView;
class TwkViewAddressBar;
class TwkViewCtrlBar;
class TwkViewFilterBar;
class TwkXItem;
class TwkXViewFactory;

class CChildFrame : public QWidget, public platform::Wnd, public TwkXBarHost {
public:
    static constexpr int kBarHeight = 30;
    static constexpr int kDefaultViewerSize = 250;
    static constexpr int kAllTheRoom = 65535;
    static constexpr int kDefaultTabWidthMax = 120;

    // The viewer commands.
    static constexpr uint32_t kCmdTextViewer = 33005;
    static constexpr uint32_t kCmdBinaryViewer = 33006;
    static constexpr uint32_t kCmdWebViewer = 33007;
    static constexpr uint32_t kCmdMediaViewer = 33008;
    static constexpr uint32_t kCmdPdfViewer = 33009;
    static constexpr uint32_t kCmdCloseViewer = 33011;
    static constexpr uint32_t kCmdImageViewer = 33013;
    static constexpr uint32_t kCmdViewerAuto = 33587;
    // The viewers' own commands, handled by the viewer tool bar: accepted here, nothing done.
    static constexpr uint32_t kCmdViewerOwnFirst = 33016;
    static constexpr uint32_t kCmdViewerOwnLast = 33516;

    // One viewer kind: its command, class, extension list (key and default) and how to make it.
    // A kind this build has no viewer for has no `create`: it is never opened.
    struct ViewerClass {
        uint32_t command = 0;
        const char* className = "";
        const char16_t* extKey = u"";
        const char16_t* extDefault = u"";
        std::function<QWidget*(QWidget* parent)> create;
        // The viewer's message window (where the focused item goes); 0 when it has none.
        std::function<platform::WindowHandle(QWidget* viewer)> window;
        // Fills the tool bar above it.
        std::function<void(QWidget* viewer, TwkToolBarView& bar)> setup;
    };
    // The viewer kinds in the order the extension lists are tried: text, binary, image, web,
    // media player, PDF.
    static const std::vector<ViewerClass>& ViewerClasses();
    static const ViewerClass* FindViewerClass(uint32_t command);

    // Finds the view factory for the tab: by name when given, else by address (one reference for
    // the caller, or null). Default: the core's view-factory registry.
    using ViewFactoryFinder = std::function<TwkXViewFactory*(const std::u16string& name, const std::u16string& address)>;

    explicit CChildFrame(std::unique_ptr<CTwkDoc> document, QWidget* parent = nullptr);
    ~CChildFrame() override;

    // Builds the layout, fills the view server's links, attaches it and creates the controller's
    // message window. Once; true.
    bool OnCreateClient();

    CTwkDoc* GetDocument() const { return document_.get(); }

    // Chooses the folder view again (the view server asks on a new folder).
    void UpdateView();
    void ChangeView();
    // Runs the name in the tab's command map when it is there.
    bool ExecuteCommand(const std::u16string& name);

    TwkViewAddressBar* GetAddressBar() const { return addressBar_; }
    TwkViewFilterBar* GetFilterBar() const { return filterBar_; }
    TwkViewCtrlBar* GetCtrlBar() const { return ctrlBar_; }
    QWidget* GetFolderView() const { return folderView_; }
    QWidget* GetViewer() const { return viewer_; }
    TwkToolBarView* GetToolBarView() const { return toolBar_; }
    const ViewerClass* GetViewerClass() const { return viewerClass_; }
    libqz::qzMfcFlatSplitterWnd* GetWorkArea() const { return work_; }
    bool IsViewerBelow() const { return viewerBelow_; }
    // Moves the viewer pane below the folder view or to its right; an open viewer keeps its size.
    void SetViewerBelow(bool below);

    bool OpenViewer(const ViewerClass* viewerClass);
    bool OpenViewerByExtension(const std::u16string& fileName);
    void OnCloseViewer();
    void OnViewerAuto();
    void SyncViewerToFocusItem();
    void ForwardFocusItemToViewer(TwkXItem* item);

    // Command routing: true when the id is the frame's (run); the update state of an id, nothing
    // when the id is not the frame's.
    bool OnCommand(uint32_t id);
    std::optional<bool> IsCommandEnabled(uint32_t id);

    // The widget that key strokes of the tab go to first: the folder view, unless a command bar's
    // input has the focus or the folder view is the HTML view; null then.
    QWidget* KeyTarget() const;
    // The key router's first look at a stroke aimed inside the tab: it goes to the key target.
    bool PreTranslateKey(const platform::KeyMessage& key) override;

    // Logs, sends 32798 to the folder view. Then the frame may go.
    void DestroyWindow();

    // The tab icon: the image of the address kind in the program's image list (-1 when there is
    // no folder view yet).
    int GetFrameIconIndex() const;
    QIcon GetFrameIcon() const;

    // Seams for tests: the view-factory look-up, and the class name a widget counts as.
    void SetViewFactoryFinder(ViewFactoryFinder finder) { findViewFactory_ = std::move(finder); }
    // True when the widget is of the class or of a class derived from it.
    static bool IsKindOf(const QWidget* widget, const char* className);
    // Marks a widget the frame made with its class name.
    static void MarkClass(QWidget* widget, const char* className);

    // What the bars use of their tab. The main frame's services (broadcasts, the filter window,
    // the filter editor) are reached through the hooks; without them they do nothing.
    libqz::qzRefPtr<TwkXFolder> GetFolder() override;
    std::u16string GetAddress() override;
    TwkViewServer* GetViewServer() override { return &viewServer_; }
    void SetAddress(const std::u16string& address) override;
    void GoBack() override;
    void GoForward() override;
    void BrowseParent() override;
    void OnEventReceive(uint32_t code, void* payload) override;
    void Broadcast(UINT message) override;
    void ShowFilterWindow() override;
    void ErrMsg(const std::u16string& text) override;
    std::optional<TwkFilterItem> EditFilter(QWidget* owner, const std::u16string& query, bool addToStore) override;

    struct MainFrameHooks {
        std::function<void(UINT message)> broadcast;
        std::function<void()> showFilterWindow;
        std::function<std::optional<TwkFilterItem>(QWidget* owner, const std::u16string& query, bool addToStore)> editFilter;
        // A viewer's text for a pane of the main window's status bar.
        std::function<void(int pane, const QString& text)> statusText;
    };
    void SetMainFrameHooks(MainFrameHooks hooks) { mainFrame_ = std::move(hooks); }
    // The document's title changed (the tab caption); called with the new title.
    void SetTitleChanged(std::function<void(const QString& title)> changed) { titleChanged_ = std::move(changed); }

protected:
    // The message map (see the header comment).
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnTabEvent(uint32_t code, void* payload);
    TwkXViewFactory* FindViewFactory();
    QWidget* MakePlainView(QWidget* parent);
    void ReplaceWorkPane0(QWidget* view);
    int FolderPaneSize() const;
    int ViewerPaneSize() const;
    void SetWorkSizes(int folderPane, int viewerPane);
    void ActivateTab();
    libqz::qzRefPtr<TwkXItem> GetFocusItem();
    static LRESULT SendToWidget(QWidget* widget, UINT msg, WPARAM wParam, LPARAM lParam);

    // Declared first, destroyed last: the document's folder events reach it until the end.
    TwkViewServer viewServer_;
    std::unique_ptr<CTwkDoc> document_;

    libqz::qzMfcFlatSplitterWnd* outer_ = nullptr;
    libqz::qzMfcFlatSplitterWnd* work_ = nullptr;
    libqz::qzMfcFlatSplitterWnd* viewerPane_ = nullptr;
    TwkViewAddressBar* addressBar_ = nullptr;
    TwkViewFilterBar* filterBar_ = nullptr;
    TwkViewCtrlBar* ctrlBar_ = nullptr;
    MainFrameHooks mainFrame_;
    std::function<void(const QString& title)> titleChanged_;
    QWidget* folderView_ = nullptr;
    QWidget* viewer_ = nullptr;
    TwkToolBarView* toolBar_ = nullptr;
    std::string folderViewClass_;
    const ViewerClass* viewerClass_ = nullptr;
    bool viewerBelow_ = false;
    bool created_ = false;
    bool destroyed_ = false;
    libqz::qzSignal::Handle tabConnection_ = nullptr;
    ViewFactoryFinder findViewFactory_;
};

}  // namespace twk
