/*
 * Builds one tab's frame: three bars above a splitter that holds the folder view and a viewer
 * pane. Events of the document's controller come in through OnTabEvent and go on to the view
 * server, whose hook calls back into ChangeView to swap the folder view. Focus changes arrive as
 * messages and are passed to the open viewer, which may first be replaced by a kind that suits the
 * file's extension. viewerClass_ is null while no viewer is open, and much of the sizing depends
 * on it. OnCreateClient has to run before a view or viewer can be changed; after DestroyWindow the
 * folder view is no longer replaced.
 */
#include "ui/shell/CChildFrame.h"

#include <QApplication>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "libqz/qzRefPtr.h"
#include "libqz/qzValue.h"
#include "core/tab/CTwkDoc.h"
#include "core/tab/TwkTabCommands.h"
#include "ui/shell/TwkCommandBars.h"
#include "libqz_ui/qzFlatSplitter.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/sys/TwkUtil_Item.h"
#include "ui/viewer/TwkBinaryViewer.h"
#include "ui/viewer/TwkImageViewer.h"
#include "ui/viewer/TwkTextViewer.h"
#include "ui/viewer/TwkToolBarView.h"
#include "platform/ui/ui_seam.h"
#include "platform/ui/view_window.h"
#include "ui/view/CTwkView.h"
#include "ui/view/TwkDetailView.h"
#include "ui/view/TwkDocumentView.h"
#include "ui/view/TwkViewAddressBar.h"
#include "ui/view/TwkViewCtrlBar.h"
#include "ui/view/TwkViewFilterBar.h"
#include "ui/view/TwkXCmdBarHost.h"

namespace twk {

namespace {

// Name of the dynamic Qt property that MarkClass writes and IsKindOf reads, so a widget can be
// recognised by a class name its C++ type need not have.
constexpr const char* kClassProperty = "twkViewClass";
constexpr const char* kPlainViewClass = "CTwkView";
constexpr const char* kHtmlViewClass = "TwkHtmlView";
constexpr const char16_t* kViewerSizeKey = u"twk.viewer.size";

// Lets the viewer table work on plain QWidget pointers: the cast checks the type, and a widget of
// another type gives handle 0.
template <class Viewer>
platform::WindowHandle ViewerWindow(QWidget* w)
{
    auto* viewer = dynamic_cast<Viewer*>(w);
    return viewer ? viewer->MessageWindow() : 0;
}

// Points into the core object and is not owned by the caller; null while there is no core object,
// in which case OpenViewerByExtension skips its language pass.
const TwkTextViewerLangList* Languages()
{
    TwkSys* sys = CoreSys();
    return sys ? &sys->textViewerLangs : nullptr;
}

}  // namespace

// The table is built on the first call and never changed afterwards, so pointers to its entries
// stay valid. viewerClass_ keeps such a pointer, and OpenViewer compares kinds by address.
const std::vector<CChildFrame::ViewerClass>& CChildFrame::ViewerClasses()
{
    static const std::vector<ViewerClass> classes = [] {
        std::vector<ViewerClass> c;
        // An entry holds the command, the class name, the config key and default of its extension
        // list, then the functions that create the viewer, give its message window and set it up
        // once it is in the pane.
        c.push_back({kCmdTextViewer, "TwkTextViewer", u"twk.text.viewer.ext", u"txt;ini;inf;cvs",
                     [](QWidget* parent) -> QWidget* { return new TwkTextViewer(parent, Languages()); },
                     ViewerWindow<TwkTextViewer>,
                     [](QWidget* viewer, TwkToolBarView&) {
                         if (auto* text = dynamic_cast<TwkTextViewer*>(viewer)) text->InitialUpdate();
                     }});
        c.push_back({kCmdBinaryViewer, "TwkBinaryViewer", u"twk.binary.viewer.ext", u"",
                     [](QWidget* parent) -> QWidget* { return new TwkBinaryViewer(parent); },
                     ViewerWindow<TwkBinaryViewer>,
                     [](QWidget* viewer, TwkToolBarView& bar) {
                         if (auto* binary = dynamic_cast<TwkBinaryViewer*>(viewer)) binary->SetupToolBar(bar);
                     }});
        c.push_back({kCmdImageViewer, "TwkImageViewer", u"twk.image.viewer.ext", u"bmp;png;jpg;jpeg;gif",
                     [](QWidget* parent) -> QWidget* { return new TwkImageViewer(parent); },
                     ViewerWindow<TwkImageViewer>,
                     [](QWidget* viewer, TwkToolBarView& bar) {
                         if (auto* image = dynamic_cast<TwkImageViewer*>(viewer)) image->SetupToolBar(bar);
                     }});
        // No web, media or PDF viewer in this build: their kinds are never opened.
        c.push_back({kCmdWebViewer, "TwkWebBrowser", u"twk.web.viewer.ext", u"html;xhtml;shtml;php;swf;xml", {}, {}, {}});
        // clang-format off
        c.push_back({kCmdMediaViewer, "TwkMediaPlayer", u"twk.wmp.viewer.ext",
                     u"mp1;mp2;mp3;mp4;mpg;mpeg;ogg;wma;wmv;flv;avi;divx;xvid", {}, {}, {}});
        // clang-format on
        c.push_back({kCmdPdfViewer, "TwkAcrobatReader", u"twk.pdf.viewer.ext", u"pdf", {}, {}, {}});
        return c;
    }();
    return classes;
}

// Null means the id is no viewer command, which is how OnCommand and IsCommandEnabled decide
// whether to try the next meaning of an id.
const CChildFrame::ViewerClass* CChildFrame::FindViewerClass(uint32_t command)
{
    for (const ViewerClass& c : ViewerClasses())
        if (c.command == command) return &c;
    return nullptr;
}

// Only connects the document and the view server; the widgets are made later by OnCreateClient, so
// the callbacks set here must cope with null widgets.
CChildFrame::CChildFrame(std::unique_ptr<CTwkDoc> document, QWidget* parent)
    : QWidget(parent), document_(std::move(document))
{
    // A missing document is replaced by a new one, so the lines below and the navigation methods
    // can use document_ untested.
    if (!document_) document_ = std::make_unique<CTwkDoc>();
    document_->SetTitleChanged([this](const std::u16string& title) {
        if (titleChanged_) titleChanged_(QString::fromStdU16String(title));
    });
    TwkController& controller = document_->GetController();
    // The handler captures this, so the destructor has to disconnect it before the frame is gone.
    tabConnection_ = controller.Connect([this](uint32_t code, void* payload) { OnTabEvent(code, payload); });
    controller.SetActivator([this] { ActivateTab(); });
    controller.SetRefusal([this](const std::u16string& text) { ErrMsg(text); });
    viewServer_.SetViewHooks([this] { UpdateView(); }, [this] { return ctrlBar_ && ctrlBar_->IsViewKindLocked(); });
}

CChildFrame::~CChildFrame()
{
    // First, while the folder view still exists to receive TwkMsgCloseView.
    DestroyWindow();
    // The widgets go while the view server and the document they point to are still here.
    viewServer_.showSelectedCount = {};
    // Takes the bars, both panes and their views along, since they are its children.
    delete outer_;
    outer_ = nullptr;
    if (document_) {
        // These three callbacks capture the frame, so they are emptied before closing the folder
        // can set any of them off.
        document_->SetTitleChanged({});
        document_->GetController().SetActivator({});
        document_->GetController().SetRefusal({});
        // Closing the folder still reaches the view server; then nothing more comes from the tab.
        document_->SetFolder(nullptr);
        document_->GetController().Disconnect(tabConnection_);
    }
    // Released here rather than with the members, so the document ends while viewServer_, which it
    // was given a pointer to, still exists.
    document_.reset();
}

// Fills a pane that has nothing to show: the folder pane until a factory's view arrives, and the
// viewer pane while no viewer is open. The zero minimum size lets the splitter squeeze it away
// completely.
QWidget* CChildFrame::MakePlainView(QWidget* parent)
{
    QWidget* view = CTwkView::GetRuntimeClass().CreateObject(parent);
    MarkClass(view, kPlainViewClass);
    view->setMinimumSize(0, 0);
    return view;
}

bool CChildFrame::OnCreateClient()
{
    // A second call changes nothing and still reports success.
    if (created_) return true;
    created_ = true;
    TwkSys* sys = CoreSys();
    // With a core object its setting counts, otherwise the stored config value; anything but 0
    // puts the viewer below the folder view instead of beside it.
    viewerBelow_ = sys ? sys->viewerPosition != 0 : util::GetConfigInt(u"twk.viewer.position", 0) != 0;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    outer_ = new libqz::qzMfcFlatSplitterWnd(Qt::Vertical, this);
    outer_->setObjectName(QStringLiteral("59648"));
    layout->addWidget(outer_);
    addressBar_ = new TwkViewAddressBar(outer_);
    filterBar_ = new TwkViewFilterBar(outer_);
    ctrlBar_ = new TwkViewCtrlBar(outer_);
    for (QWidget* bar : std::initializer_list<QWidget*>{addressBar_, filterBar_, ctrlBar_}) {
        bar->setFixedHeight(kBarHeight);
        outer_->addWidget(bar);
    }
    addressBar_->SetHost(this);
    filterBar_->SetHost(this);
    ctrlBar_->SetHost(this);
    viewServer_.showSelectedCount = [this](uint32_t count) {
        if (ctrlBar_) ctrlBar_->SetSelectCount(count);
    };

    work_ = new libqz::qzMfcFlatSplitterWnd(viewerBelow_ ? Qt::Vertical : Qt::Horizontal, outer_);
    work_->setChildrenCollapsible(true);
    outer_->addWidget(work_);
    // The bars have a fixed height, so the large last number only has to outweigh them for the
    // work area to get the rest.
    outer_->setSizes({kBarHeight, kBarHeight, kBarHeight, 4096});
    // Index 3 is the work area, which therefore takes up the change when the window is resized.
    outer_->setStretchFactor(3, 1);

    folderView_ = MakePlainView(work_);
    work_->addWidget(folderView_);
    // Index 0 is the tool bar and index 1 the viewer; OpenViewer and OnCloseViewer replace index 1
    // and depend on this order.
    viewerPane_ = new libqz::qzMfcFlatSplitterWnd(Qt::Vertical, work_);
    viewerPane_->setMinimumSize(0, 0);
    work_->addWidget(viewerPane_);
    toolBar_ = new TwkToolBarView(viewerPane_);
    viewerPane_->addWidget(toolBar_);
    viewer_ = MakePlainView(viewerPane_);
    viewerPane_->addWidget(viewer_);
    viewerPane_->SetSplitterSize(0);
    viewerPane_->SetFixed(true);
    viewerPane_->setSizes({toolBar_->BarHeight(), 4096});
    connect(toolBar_, &TwkToolBarView::closeViewerRequested, this, [this] { OnCloseViewer(); });

    // Starts as if the viewer were closed: the folder view has all the room and the divider is
    // fixed until OpenViewer releases it.
    work_->setSizes({4096, 0});
    work_->SetFixed(true);

    // Comes after the panes are built: created_ is already true, so a view change set off from
    // here on passes ChangeView's guard and uses work_ and folderView_.
    document_->SetViewServer(&viewServer_);
    viewServer_.Attach(GetSafeHwnd());
    addressBar_->OnInitialUpdate();
    filterBar_->OnInitialUpdate();
    ctrlBar_->OnInitialUpdate();
    document_->GetController().CreateMsgWnd(GetSafeHwnd());
    return true;
}

// ---- the tab's events

void CChildFrame::OnTabEvent(uint32_t code, void* payload)
{
    switch (code) {
    case cEventControllerSetFolder: {
        // Holds a reference, so the folder lives through both calls below. The server gets the
        // folder before the event, and whoever handles the event finds the new folder in place.
        libqz::qzRefPtr<TwkXFolder> folder = document_ ? document_->GetFolder() : nullptr;
        viewServer_.SetFolder(folder.get());
        viewServer_.OnFolderEvent(code, payload);
        break;
    }
    case cEventControllerClearFolder:
        // The reverse order of setting a folder: the event goes out while the server still has the
        // old folder, which is dropped afterwards.
        viewServer_.OnFolderEvent(code, payload);
        viewServer_.SetFolder(nullptr);
        break;
    default: viewServer_.OnFolderEvent(code, payload); break;
    }
}

// ---- the folder view

TwkXViewFactory* CChildFrame::FindViewFactory()
{
    // An installed findViewFactory_ decides alone. Otherwise a view name set on the server wins
    // over the address, and the address picks the factory only when that name is empty.
    const std::u16string name = viewServer_.viewName;
    const std::u16string address = document_ ? document_->GetAddress() : std::u16string();
    if (findViewFactory_) return findViewFactory_(name, address);
    TwkSys* sys = CoreSys();
    if (!sys) return nullptr;
    return name.empty() ? sys->viewFactories.FindFactory(address) : sys->viewFactories.FindFactoryByName(name);
}

void CChildFrame::UpdateView() { ChangeView(); }

void CChildFrame::ChangeView()
{
    // Nothing is touched until a replacement exists: with no factory, a view already of the wanted
    // class or a failed creation, the present view stays.
    if (!created_ || destroyed_) return;
    // Takes over the reference FindViewFactory returns and holds the factory to the end of the
    // method, as viewClass is used until then.
    auto factory = libqz::qzAdopt(FindViewFactory());
    if (!factory) return;
    const TwkViewClass& viewClass = factory->GetViewClass();
    if (folderView_ && IsKindOf(folderView_, viewClass.className)) return;
    QWidget* view = viewClass.create ? viewClass.create(nullptr) : nullptr;
    if (!view) return;
    const bool viewerOpen = viewerClass_ != nullptr;
    // Read before the swap, because replacing the widget may disturb the splitter's sizes.
    const int remembered = FolderPaneSize();
    QWidget* old = folderView_;
    // The old view hears of its closing while it is still alive and in its pane.
    if (old) SendToWidget(old, TwkMsgCloseView, 0, 0);
    // Empty during the exchange, so GetFrameIconIndex answers -1 until the new view is in place.
    folderViewClass_.clear();
    MarkClass(view, viewClass.className);
    view->setMinimumSize(0, 0);
    ReplaceWorkPane0(view);
    delete old;  // now: its commands leave the tab's map before the new view enters its own
    folderViewClass_ = viewClass.className;
    // The creation context: the view reaches its tab through the document.
    if (auto* item = dynamic_cast<TwkDocumentView*>(view)) item->SetDocument(document_.get());
    // Only now, when the view has its parent and its document, may it do its first update.
    if (auto* wnd = dynamic_cast<platform::ui::WidgetWnd*>(view)) wnd->OnInitialUpdate();
    if (viewerOpen) SetWorkSizes(std::max(0, remembered), std::max(0, ViewerPaneSize()));
    else work_->setSizes({kAllTheRoom, 0});
}

void CChildFrame::ReplaceWorkPane0(QWidget* view)
{
    // The splitter gives up the old widget without deleting it; the caller must have kept the
    // pointer and delete it.
    folderView_ = view;
    work_->replaceWidget(0, view);
    view->show();
}

bool CChildFrame::ExecuteCommand(const std::u16string& name)
{
    // The result tells only whether the name was in the map, not how the command went.
    if (!viewServer_.commandMap.Find(name)) return false;
    viewServer_.commandMap.Invoke(name);
    return true;
}

// ---- sizes of the work area

int CChildFrame::FolderPaneSize() const
{
    // Gives 0 before the work area exists, like ViewerPaneSize.
    const QList<int> sizes = work_ ? work_->sizes() : QList<int>();
    return sizes.size() > 0 ? sizes[0] : 0;
}

int CChildFrame::ViewerPaneSize() const
{
    const QList<int> sizes = work_ ? work_->sizes() : QList<int>();
    return sizes.size() > 1 ? sizes[1] : 0;
}

// Negative sizes become 0: with a room of 200 and a viewer of 300, the folder pane would be -100
// and gets 0.
void CChildFrame::SetWorkSizes(int folderPane, int viewerPane) { work_->setSizes({std::max(0, folderPane), std::max(0, viewerPane)}); }

void CChildFrame::SetViewerBelow(bool below)
{
    if (!created_ || below == viewerBelow_) return;
    // Read before the orientation turns. The number is kept although it changes from a width to a
    // height or back: with a viewer of 300, a work area 600 high and a handle of 4, room is 596
    // and the panes get 296 and 300.
    const int viewerSize = ViewerPaneSize();
    viewerBelow_ = below;
    work_->setOrientation(below ? Qt::Vertical : Qt::Horizontal);
    if (!viewerClass_) {
        work_->setSizes({kAllTheRoom, 0});
        return;
    }
    const int room = (below ? work_->height() : work_->width()) - work_->handleWidth();
    SetWorkSizes(room - viewerSize, viewerSize);
}

// ---- the viewer

bool CChildFrame::OpenViewer(const ViewerClass* viewerClass)
{
    // A kind without a create function is refused here, and an open viewer stays as it is.
    if (!created_ || !viewerClass || !viewerClass->create) return false;
    // The same kind keeps its widget and counts as success, so true does not mean that a new
    // viewer was made.
    if (viewerClass_ == viewerClass) return true;
    int size = util::GetConfigInt(kViewerSizeKey, kDefaultViewerSize);
    if (viewerClass_) {
        // A viewer that is being replaced passes its current size on to the next one; the stored
        // size serves only when none was open.
        size = ViewerPaneSize();
        util::SetConfigInt(kViewerSizeKey, size);
    }
    // Made before the old viewer is removed, so a failure leaves the pane unchanged.
    QWidget* viewer = viewerClass->create(nullptr);
    if (!viewer) return false;
    MarkClass(viewer, viewerClass->className);
    if (auto* text = dynamic_cast<TwkTextViewer*>(viewer)) text->SetCmdBarHost(MainCmdBarHost());
    if (auto* image = dynamic_cast<TwkImageViewer*>(viewer))
        connect(image, &TwkImageViewer::statusTextChanged, this, [this](int pane, const QString& text) {
            if (mainFrame_.statusText) mainFrame_.statusText(pane, text);
        });
    viewer->setMinimumSize(0, 0);
    QWidget* old = viewerPane_->replaceWidget(1, viewer);
    viewer_ = viewer;
    viewer->show();
    delete old;
    toolBar_->LoadButtons();
    if (viewerClass->setup) viewerClass->setup(viewer, *toolBar_);
    viewerPane_->setSizes({toolBar_->BarHeight(), 4096});

    // Shares out what both panes have now: 1000 and 0 with a size of 300 become 700 and 300. If
    // both are 0, the work area's own extent is used.
    const int total = FolderPaneSize() + ViewerPaneSize();
    const int room = total > 0 ? total : (viewerBelow_ ? work_->height() : work_->width());
    SetWorkSizes(room - size, size);
    work_->SetFixed(false);
    // Set last, when viewer_ already holds the matching widget, because ForwardFocusItemToViewer
    // uses the two as a pair.
    viewerClass_ = viewerClass;
    return true;
}

void CChildFrame::OnCloseViewer()
{
    if (!viewerClass_) return;
    // Stored before the pane is shrunk to 0, so the next opening finds the size the user left.
    util::SetConfigInt(kViewerSizeKey, ViewerPaneSize());
    QWidget* plain = MakePlainView(nullptr);
    QWidget* old = viewerPane_->replaceWidget(1, plain);
    viewer_ = plain;
    plain->show();
    if (old) old->deleteLater();  // the close may come from the viewer's own tool bar
    toolBar_->LoadButtons();
    work_->setSizes({kAllTheRoom, 0});
    work_->SetFixed(true);
    viewerClass_ = nullptr;
}

bool CChildFrame::OpenViewerByExtension(const std::u16string& fileName)
{
    // Three passes, the first match winning: the text viewer's own list, the file types of the
    // text languages, then the other kinds in table order. With the default lists, "a.png" reaches
    // the image viewer unless a language claims png.
    const ViewerClass* chosen = nullptr;
    const ViewerClass* text = FindViewerClass(kCmdTextViewer);
    if (util::MatchExt(util::GetConfigString(text->extKey, text->extDefault), fileName, u';', true)) chosen = text;
    if (!chosen) {
        if (const TwkTextViewerLangList* langs = Languages()) {
            for (const auto& lang : langs->Languages()) {
                if (util::MatchExt(lang->fileTypes, fileName, u',', true)) {
                    chosen = text;
                    break;
                }
            }
        }
    }
    if (!chosen) {
        for (const ViewerClass& c : ViewerClasses()) {
            if (c.command == kCmdTextViewer) continue;
            if (util::MatchExt(util::GetConfigString(c.extKey, c.extDefault), fileName, u';', true)) {
                chosen = &c;
                break;
            }
        }
    }
    // A match on a kind that cannot be created, such as pdf, also ends here with false, and the
    // open viewer stays.
    if (!chosen || !OpenViewer(chosen)) return false;
    SyncViewerToFocusItem();
    return true;
}

libqz::qzRefPtr<TwkXItem> CChildFrame::GetFocusItem()
{
    libqz::qzRefPtr<TwkXItem> item;
    // The view writes the item into the slot that Receive() offers; without a folder view the
    // result stays null.
    if (folderView_) SendToWidget(folderView_, TwkMsgGetFocusItem, 0, reinterpret_cast<LPARAM>(item.Receive()));
    return item;
}

void CChildFrame::OnViewerAuto()
{
    libqz::qzRefPtr<TwkXItem> item = GetFocusItem();
    if (!item) return;
    TwkQueryInfo query;
    // If the name cannot be had as a string, nothing is opened and an open viewer stays.
    if (query.QueryInfoImmediate(u"File.Name", item.get()) && query.GetStringResult())
        OpenViewerByExtension(query.stringResult);
}

void CChildFrame::SyncViewerToFocusItem()
{
    if (libqz::qzRefPtr<TwkXItem> item = GetFocusItem()) ForwardFocusItemToViewer(item.get());
}

void CChildFrame::ForwardFocusItemToViewer(TwkXItem* item)
{
    if (!viewerClass_ || !viewerClass_->window || !viewer_) return;
    // Sent, so the item pointer lives for the whole call.
    platform::SendMessage(viewerClass_->window(viewer_), TwkMsgFocusItemChanged, 0, reinterpret_cast<LPARAM>(item));
}

// ---- messages and commands

bool CChildFrame::OnMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (msg) {
    case TwkMsgSetViewFocus:
        if (folderView_) folderView_->setFocus(Qt::OtherFocusReason);
        return true;
    case TwkMsgFocusItemChanged: {
        // lParam is the address of a pointer to the item, not the item itself. Without an address
        // or an item, the viewer keeps what it shows.
        TwkXItem* item = lParam ? *reinterpret_cast<TwkXItem**>(lParam) : nullptr;
        if (!viewerClass_ || !item) return true;
        // Never a job run here: an answer that needs one (a remote item) leaves the viewer as it is
        // instead of holding the window for a network round trip.
        TwkQueryInfo isFolder;
        isFolder.flags = 0;
        // Stops for folders, and also when the question could not be answered.
        if (!isFolder.QueryInfo(u"Private.IsFolder", item) || !isFolder.GetBoolResult() || isFolder.boolResult) return true;
        TwkQueryInfo name;
        name.flags = 0;
        if (name.QueryInfo(u"File.Name", item) && name.GetStringResult()) {
            // Kept for comparison because OpenViewerByExtension returns true both for a new viewer
            // and for one that was already of the right kind.
            const ViewerClass* before = viewerClass_;
            OpenViewerByExtension(name.stringResult);
            if (viewerClass_ != before) return true;  // the new viewer was given the item already
        }
        ForwardFocusItemToViewer(item);
        return true;
    }
    default: return false;
    }
}

bool CChildFrame::OnCommand(uint32_t id)
{
    // Viewer commands come before the tab's command map. One whose kind cannot be opened still
    // counts as handled and goes no further.
    if (const ViewerClass* c = FindViewerClass(id)) {
        if (OpenViewer(c)) SyncViewerToFocusItem();
        return true;
    }
    if (id == kCmdViewerAuto) {
        OnViewerAuto();
        return true;
    }
    if (id == kCmdCloseViewer) {
        OnCloseViewer();
        return true;
    }
    // Ids in this range are claimed here so that they do not reach the tab's command map.
    if (id >= kCmdViewerOwnFirst && id <= kCmdViewerOwnLast) return true;
    return InvokeTabCommand(viewServer_.commandMap, TwkCommandId(id));
}

std::optional<bool> CChildFrame::IsCommandEnabled(uint32_t id)
{
    // Tests the ids in the same order as OnCommand, so a change to one belongs in the other. A
    // kind without a create function shows as disabled.
    if (const ViewerClass* c = FindViewerClass(id)) return static_cast<bool>(c->create);
    if (id == kCmdViewerAuto || id == kCmdCloseViewer) return true;
    if (id >= kCmdViewerOwnFirst && id <= kCmdViewerOwnLast) return true;
    return TabCommandEnabled(viewServer_.commandMap, TwkCommandId(id));
}

QWidget* CChildFrame::KeyTarget() const
{
    // No target while the input-focus state is set or an HTML view is shown; PreTranslateKey then
    // reports the key as not handled.
    if (util::GetStateInt(TwkCommandBar::kInputFocusKey) != 0) return nullptr;
    if (!folderView_ || IsKindOf(folderView_, kHtmlViewClass)) return nullptr;
    return folderView_;
}

bool CChildFrame::PreTranslateKey(const platform::KeyMessage& key)
{
    QWidget* target = KeyTarget();
    auto* wnd = dynamic_cast<platform::Wnd*>(target);
    // The test against this keeps the frame from calling itself without end.
    return wnd && wnd != this && wnd->PreTranslateKey(key);
}

void CChildFrame::DestroyWindow()
{
    if (destroyed_) return;
    // Set before the close message goes out, so a nested call returns at once and ChangeView
    // brings in no new view meanwhile. The destructor calls this again without effect.
    destroyed_ = true;
    LogMsg(u"error:log:CChildFrame.DestroyWindow.begin");
    if (folderView_) SendToWidget(folderView_, TwkMsgCloseView, 0, 0);
    LogMsg(u"error:log:CChildFrame.DestroyWindow.end");
    platform::Wnd::DestroyWindow();
}

int CChildFrame::GetFrameIconIndex() const
{
    // -1 until a factory's view is in place; the plain view does not set folderViewClass_.
    if (folderViewClass_.empty() || !document_) return -1;
    return util::GetAddressKindImage(document_->GetAddress());
}

QIcon CChildFrame::GetFrameIcon() const
{
    const int index = GetFrameIconIndex();
    QIcon icon = index >= 0 ? TwkToolBarView::ImageIcon(index) : QIcon();
    // Covers both a missing index and an image that could not be had.
    return icon.isNull() ? QApplication::style()->standardIcon(QStyle::SP_DirIcon) : icon;
}

void CChildFrame::ActivateTab()
{
    // The tab page that holds this frame (the frame or one of its ancestors) becomes the current one.
    QTabWidget* tabs = nullptr;
    // Finds the nearest tab widget above the frame; null if there is none, and then only the focus
    // is set.
    for (QWidget* w = parentWidget(); w && !tabs; w = w->parentWidget()) tabs = qobject_cast<QTabWidget*>(w);
    // The frame may lie deeper inside a page, so each ancestor is tried in turn: indexOf gives -1
    // for a widget that is not itself a page.
    for (QWidget* page = this; tabs && page && page != tabs; page = page->parentWidget()) {
        const int index = tabs->indexOf(page);
        if (index >= 0) {
            tabs->setCurrentIndex(index);
            break;
        }
    }
    if (folderView_) folderView_->setFocus(Qt::OtherFocusReason);
}

// ---- classes

void CChildFrame::MarkClass(QWidget* widget, const char* className)
{
    if (widget) widget->setProperty(kClassProperty, QByteArray(className));
}

bool CChildFrame::IsKindOf(const QWidget* widget, const char* className)
{
    // An empty name must match nothing: the property of an unmarked widget reads as an empty array
    // and would equal it.
    if (!widget || !className || !*className) return false;
    if (widget->property(kClassProperty).toByteArray() == className) return true;
    // Derived classes count: the meta-object knows the chain of Q_OBJECT classes.
    if (widget->inherits(className)) return true;
    // Qt's class names include the namespace, so "TwkHtmlView" has to be looked up as
    // "twk::TwkHtmlView" too.
    const QByteArray qualified = QByteArray("twk::") + className;
    return widget->inherits(qualified.constData());
}

LRESULT CChildFrame::SendToWidget(QWidget* widget, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* wnd = dynamic_cast<platform::Wnd*>(widget);
    // 0 also stands for a null widget or one that takes no messages, so callers cannot tell that
    // from an answer of 0.
    return wnd ? wnd->Send(msg, wParam, lParam) : 0;
}

// ---- what the bars use

libqz::qzRefPtr<TwkXFolder> CChildFrame::GetFolder() { return document_ ? document_->GetFolder() : nullptr; }
std::u16string CChildFrame::GetAddress() { return document_ ? document_->GetAddress() : std::u16string(); }
void CChildFrame::SetAddress(const std::u16string& address) { document_->GetController().SetAddress(address); }
void CChildFrame::GoBack() { document_->GetController().GoBack(); }
void CChildFrame::GoForward() { document_->GetController().GoForward(); }
void CChildFrame::BrowseParent() { document_->GetController().BrowseParent(); }
void CChildFrame::OnEventReceive(uint32_t code, void* payload) { document_->GetController().SendEvent(code, payload); }

void CChildFrame::Broadcast(UINT message)
{
    // The main frame's callbacks are optional; without one the request is dropped.
    if (mainFrame_.broadcast) mainFrame_.broadcast(message);
}

void CChildFrame::ShowFilterWindow()
{
    if (mainFrame_.showFilterWindow) mainFrame_.showFilterWindow();
}

void CChildFrame::ErrMsg(const std::u16string& text)
{
    // Logged before the message box opens. The controller's refusals arrive here as well.
    LogMsg(u"ErrMsg: %s", text);
    platform::ui::ShowMessageBox(this, QString::fromStdU16String(text), QStringLiteral("Tarnwick2"), MB_OK | MB_ICONERROR);
}

std::optional<TwkFilterItem> CChildFrame::EditFilter(QWidget* owner, const std::u16string& query, bool addToStore)
{
    // Without an editor callback the caller gets no filter item.
    if (mainFrame_.editFilter) return mainFrame_.editFilter(owner, query, addToStore);
    return std::nullopt;
}

}  // namespace twk
