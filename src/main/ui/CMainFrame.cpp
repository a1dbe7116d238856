/*
 * Builds the main window and runs its tabs, dock panes, broadcasts and shut-down. Every tab is a
 * CChildFrame holding one CTwkDoc: AddTab makes it, the document is then told what to show, and
 * CloseTab destroys it. Messages for the panes go to the windows registered with SetPaneWindow,
 * and those for the views go through util. The constructor registers the frame in process-wide
 * hooks and the destructor withdraws it. OnClose saves the session and sends the close message
 * while the tabs still exist, and only then closes them.
 */
#include "main/ui/CMainFrame.h"

#include "libqz/qzValue.h"
#include "main/CTwkDoc.h"
#include "main/ui/CChildFrame.h"
#include "platform/fs/path_kind.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/wnd.h"
#include "tool/TwkAppLink.h"
#include "tool/TwkCodes.h"
#include "tool/TwkTaskManager.h"
#include "tool/TwkXFolder.h"
#include "util/TwkUtil_Config.h"
#include "view/TwkViewHelper.h"

#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace twk {

namespace {

// What Get returns: set by the constructor and null again once OnClose has got past its question.
CMainFrame* g_mainFrame = nullptr;
// The frame whose broadcaster the views' focus reports use; it stays set after the close clears
// g_mainFrame, until the frame itself goes.
CMainFrame* g_paneBroadcaster = nullptr;

// How one pane is first shown. The id also becomes the dock's object name, so changing it detaches
// the pane from layouts saved under the old name.
struct PaneLook {
    int id;
    const char16_t* caption;
    Qt::DockWidgetArea side;
};
// Library and folder tree share the left side as tabs; properties on the right; job and log share
// the bottom as tabs.
constexpr PaneLook kPanes[] = {
    {CMainFrame::kPaneLibrary, u"ライブラリ", Qt::LeftDockWidgetArea},
    {CMainFrame::kPaneFolderTree, u"フォルダ", Qt::LeftDockWidgetArea},
    {CMainFrame::kPaneJob, u"ジョブ", Qt::BottomDockWidgetArea},
    {CMainFrame::kPaneProperty, u"プロパティ", Qt::RightDockWidgetArea},
    {CMainFrame::kPaneLog, u"ログ", Qt::BottomDockWidgetArea},
};

// The tool bars from left to right, with their control ids.
constexpr const char16_t* kToolBarCaptions[] = {u"標準", u"検索", u"選択", u"ビューア", u"ツール"};
// Runs parallel to kToolBarCaptions: CreateBars counts the captions and reads the id at the same
// index, so both need the same length and order.
constexpr int kToolBarIds[] = {59398, 32787, 32788, 32794, 32790};

// The position in kPaneIds, which indexes both panes_ and paneWindows_; the order of kPanes plays
// no part in it. Gives -1 for an unknown id.
int PaneIndex(int id)
{
    const auto& ids = CMainFrame::kPaneIds;
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

QString Q(const std::u16string& s)
{
    return QString::fromStdU16String(s);
}

// Gives 0 when there is no frame, no folder view yet, or a view that is not a platform::Wnd;
// callers treat 0 as nothing to send to.
platform::WindowHandle ViewWindowOf(const CChildFrame* frame)
{
    if (!frame) return 0;
    const auto* wnd = dynamic_cast<const platform::Wnd*>(frame->GetFolderView());
    return wnd ? wnd->GetSafeHwnd() : 0;
}

}  // namespace

CMainFrame::CMainFrame()
{
    g_mainFrame = this;
    setObjectName(QStringLiteral("CMainFrame"));
    // The item views report their focused item to the panes through here.
    TwkViewHelper::SetPaneBroadcaster([this](UINT msg, LPARAM lParam) { BroadcastToPanes(msg, lParam); });
    g_paneBroadcaster = this;
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);

    // The update notice bar sits above the tab area, hidden until an update check shows it.
    auto* centre = new QWidget(this);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    updateBar_ = new QFrame(centre);
    updateBar_->setObjectName(QString::number(kUpdateBarId));
    updateBar_->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(updateBar_);
    row->setContentsMargins(4, 2, 4, 2);
    auto* button = new QPushButton(QStringLiteral("アップデート"), updateBar_);
    row->addWidget(button);
    row->addWidget(new QLabel(QStringLiteral("最新のバージョンが利用可能です。"), updateBar_));
    row->addStretch(1);
    connect(button, &QPushButton::clicked, this, [this] { platform::PostMessage(Handle(), WM_COMMAND, kCmdUpdate, 0); });
    updateBar_->hide();
    column->addWidget(updateBar_);

    tabs_ = new QTabWidget(centre);
    tabs_->setObjectName(QStringLiteral("MdiTabArea"));
    tabs_->setDocumentMode(true);
    tabs_->setTabsClosable(true);
    tabs_->setMovable(true);
    tabs_->tabBar()->setElideMode(Qt::ElideRight);
    // A configured width of 0 or less becomes 1, so the style sheet below always gets a positive
    // pixel count.
    const int tabWidthMax = std::max(1, util::GetConfigInt(u"twk.tab_width_max", kDefaultTabWidthMax));
    tabs_->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { max-width: %1px; }").arg(tabWidthMax));
    // The index is turned into a frame at once, since tabs can be moved; for a page that is no
    // CChildFrame the cast gives null, which CloseTab ignores.
    connect(tabs_, &QTabWidget::tabCloseRequested, this,
            [this](int index) { CloseTab(dynamic_cast<CChildFrame*>(tabs_->widget(index))); });
    column->addWidget(tabs_, 1);
    setCentralWidget(centre);

    CreateBars();
    CreatePanes();
    // Registered last, when the tab area that opens and lists the tabs exists.
    util::SetTabHost(this);
}

CMainFrame::~CMainFrame()
{
    // Each hook is cleared only if it still names this frame, so a frame made later keeps its own
    // registration.
    if (util::TabHost() == this) util::SetTabHost(nullptr);
    if (g_mainFrame == this) g_mainFrame = nullptr;
    if (g_paneBroadcaster == this) {
        g_paneBroadcaster = nullptr;
        // The installed function captured this frame, so it must be replaced before the frame is
        // gone.
        TwkViewHelper::SetPaneBroadcaster({});
    }
    DestroyProgressDialogs();
    // Tabs go before the frame's own members: their views still hear 32798.
    for (CChildFrame* frame : ChildFrames()) CloseTab(frame);
}

CMainFrame* CMainFrame::Get()
{
    return g_mainFrame;
}

void CMainFrame::CreateBars()
{
    QMenuBar* menu = menuBar();
    // The menu bar shares its framework id with the standard tool bar; the saved layout is keyed by
    // object names, so the menu bar takes a name of its own.
    menu->setObjectName(QStringLiteral("MenuBar"));
    menu->addMenu(QStringLiteral("ファイル(&F)"));
    menu->addMenu(QStringLiteral("編集(&E)"));
    menu->addMenu(QStringLiteral("表示(&V)"));
    menu->addMenu(QStringLiteral("ツール(&T)"));
    menu->addMenu(QStringLiteral("ウィンドウ(&W)"));
    menu->addMenu(QStringLiteral("ヘルプ(&H)"));

    for (size_t i = 0; i < std::size(kToolBarCaptions); ++i) {
        QToolBar* bar = addToolBar(Q(kToolBarCaptions[i]));
        bar->setObjectName(QString::number(kToolBarIds[i]));
        toolBars_.push_back(bar);
    }

    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("59393"));
    statusPane_ = new QLabel(status);
    statusPane_->setFixedWidth(250);
    // A permanent widget sits at the right end and is not covered by temporary status messages.
    status->addPermanentWidget(statusPane_);
}

void CMainFrame::CreatePanes()
{
    for (size_t i = 0; i < std::size(kPanes); ++i) {
        auto* dock = new QDockWidget(Q(kPanes[i].caption), this);
        dock->setObjectName(QString::number(kPanes[i].id));
        dock->setWidget(new QWidget(dock));
        dock->widget()->resize(200, 200);
        addDockWidget(kPanes[i].side, dock);
        // The index is used unchecked: every id in kPanes must also be in kPaneIds, or the -1
        // would become a huge index.
        panes_[static_cast<size_t>(PaneIndex(kPanes[i].id))] = dock;
    }
    tabifyDockWidget(Pane(kPaneLibrary), Pane(kPaneFolderTree));
    tabifyDockWidget(Pane(kPaneJob), Pane(kPaneLog));
    // tabifyDockWidget puts the second dock on top of the first, so the library and the job pane
    // are raised to be the ones seen at first.
    Pane(kPaneLibrary)->raise();
    Pane(kPaneJob)->raise();
}

QDockWidget* CMainFrame::Pane(int paneId) const
{
    const int i = PaneIndex(paneId);
    return i < 0 ? nullptr : panes_[static_cast<size_t>(i)];
}

// Unknown ids are ignored. A window of 0 takes the pane out of the broadcasts, so a pane whose
// window goes away should be set back to 0.
void CMainFrame::SetPaneWindow(int paneId, platform::WindowHandle window)
{
    const int i = PaneIndex(paneId);
    if (i >= 0) paneWindows_[static_cast<size_t>(i)] = window;
}

void CMainFrame::ShowUpdateNotice(bool show)
{
    updateBar_->setVisible(show);
}

void CMainFrame::SetStatusPaneText(const QString& text)
{
    statusPane_->setText(text);
}

// ---- Tabs

CChildFrame* CMainFrame::AddTab(std::unique_ptr<CTwkDoc> document)
{
    // The tab area is the parent and owns the frame, which in turn takes the document; the
    // returned pointer is borrowed and ends with CloseTab.
    auto* frame = new CChildFrame(std::move(document), tabs_);
    // Done before addTab, because the first page added to an empty QTabWidget becomes current at
    // once.
    frame->OnCreateClient();
    const int index = tabs_->addTab(frame, QString());
    // Attached before the callers start the document, so the titles it sets while loading reach
    // the tab.
    frame->SetTitleChanged([this, frame](const QString&) { UpdateTabLook(frame); });
    UpdateTabLook(frame);
    tabs_->setCurrentIndex(index);
    return frame;
}

void CMainFrame::UpdateTabLook(CChildFrame* frame)
{
    // Looked up on each call because the user can drag tabs to new places; a frame that is no
    // longer in the tab area gives -1 and is left alone.
    const int index = tabs_->indexOf(frame);
    if (index < 0) return;
    const std::u16string& title = frame->GetDocument()->GetTitle();
    tabs_->setTabText(index, Q(title));
    tabs_->setTabToolTip(index, Q(frame->GetDocument()->GetAddress()));
    tabs_->setTabIcon(index, frame->GetFrameIcon());
}

void CMainFrame::NewTab()
{
    CChildFrame* frame = AddTab(std::make_unique<CTwkDoc>());
    frame->GetDocument()->OnNewDocument();
}

CChildFrame* CMainFrame::OpenDirectoryTab(const std::u16string& path)
{
    if (!platform::IsFolder(path)) return nullptr;  // the document opens directories only
    CChildFrame* frame = AddTab(std::make_unique<CTwkDoc>());
    frame->GetDocument()->OnOpenDocument(path);
    return frame;
}

// Every address that is not empty gets its own tab, duplicates included, and the last one opened
// ends up in front because AddTab makes each new tab current.
void CMainFrame::OpenAddressesInTabs(const std::vector<std::u16string>& addresses)
{
    for (const std::u16string& address : addresses) {
        if (address.empty()) continue;
        CChildFrame* frame = AddTab(std::make_unique<CTwkDoc>());
        frame->GetDocument()->OnNewDocument();
        frame->GetDocument()->GetController().SetAddress(address);  // the last request wins
    }
}

// True means that a tab was opened for the address, not that the address could be loaded.
bool CMainFrame::OpenAddressInNewTab(const std::u16string& address)
{
    if (address.empty()) return false;
    OpenAddressesInTabs({address});
    return true;
}

// Frames in their present order on the tab bar. The list is a copy, so callers can close tabs
// while walking it.
std::vector<CChildFrame*> CMainFrame::ChildFrames() const
{
    std::vector<CChildFrame*> frames;
    for (int i = 0; i < tabs_->count(); ++i)
        if (auto* frame = dynamic_cast<CChildFrame*>(tabs_->widget(i))) frames.push_back(frame);
    return frames;
}

// Null when no tab is open, which callers must check.
CChildFrame* CMainFrame::ActiveChildFrame() const
{
    return dynamic_cast<CChildFrame*>(tabs_->currentWidget());
}

// A null frame or one not in the tab area is ignored. Afterwards the pointer is dead, and so is
// the document the frame held.
void CMainFrame::CloseTab(CChildFrame* frame)
{
    const int index = frame ? tabs_->indexOf(frame) : -1;
    if (index < 0) return;
    // The window is destroyed while the page is still in the tab area. removeTab only takes the
    // page out without deleting it, hence the delete.
    frame->DestroyWindow();
    tabs_->removeTab(index);
    delete frame;
}

// Tries three starts in turn: the folder named on the command line, the last session, then a new
// tab. A file or missing path on the command line is not an error; it falls through to the
// session.
bool CMainFrame::ProcessShellCommand(const platform::process::CommandLineInfo& info)
{
    using Cmd = platform::process::CommandLineInfo::ShellCommand;
    if (info.shellCommand == Cmd::kFileOpen && OpenDirectoryTab(info.fileName)) return true;
    const std::vector<std::u16string> session = util::LoadLastSession();
    if (!session.empty()) {
        OpenAddressesInTabs(session);
        // A session made only of empty addresses opens nothing, so the start goes on to a new tab.
        if (!ChildFrames().empty()) return true;
    }
    // A first start shows the user's home folder rather than an empty tab.
    NewTab();
    // With a home address configured and twk.home_on_newtab on, which is its default, the new tab
    // stays as OnNewDocument left it. Otherwise the user's home folder is requested.
    if (util::GetConfigString(u"twk.library.home.address", u"").empty() || !util::GetConfigBool(u"twk.home_on_newtab", true)) {
        const std::u16string home = CTwkDoc::AddressOfDirectory(QDir::homePath().toStdU16String());
        // The active frame is not null here, because NewTab has just added one and made it
        // current.
        if (!home.empty()) ActiveChildFrame()->GetDocument()->GetController().SetAddress(home);
    }
    return true;
}

void CMainFrame::OpenPath(const std::u16string& path)
{
    TwkPlainFrame::OpenPath(path);  // the record of requests
    OpenDirectoryTab(path);         // a file or a missing path opens nothing
}

// ---- Broadcasts

void CMainFrame::BroadcastToPanes(UINT msg, LPARAM lParam)
{
    // Windows that were never set are 0 and skipped. wParam is 0 for every receiver, and lParam is
    // passed on unchanged.
    if (filterWindow_) platform::SendMessage(filterWindow_, msg, 0, lParam);
    for (platform::WindowHandle pane : paneWindows_)
        if (pane) platform::SendMessage(pane, msg, 0, lParam);
}

void CMainFrame::Broadcast(UINT msg)
{
    BroadcastToPanes(msg, 0);
    util::BroadcastToAllViews(msg);
    if (filterWindow_) platform::SendMessage(filterWindow_, msg, 0, 0);
}

// The outer loop sets the order: with documents created A then B and tabs dragged to B, A, the
// result is still A, B. Documents without a tab and frames without a view window are left out.
std::vector<platform::WindowHandle> CMainFrame::AllViewWindows() const
{
    // Documents in creation order, as the framework walks them.
    std::vector<platform::WindowHandle> views;
    const std::vector<CChildFrame*> frames = ChildFrames();
    for (CTwkDoc* document : CTwkDoc::GetAllDocuments()) {
        for (CChildFrame* frame : frames)
            if (frame->GetDocument() == document)
                if (platform::WindowHandle view = ViewWindowOf(frame)) views.push_back(view);
    }
    return views;
}

platform::WindowHandle CMainFrame::ActiveViewWindow() const
{
    return ViewWindowOf(ActiveChildFrame());
}

// Empty when there is no tab, the document has no folder, the folder does not supply the value, or
// the value is not a wide string.
std::optional<std::u16string> CMainFrame::ActiveFolderNameForParse() const
{
    CChildFrame* frame = ActiveChildFrame();
    TwkXFolder* folder = frame ? frame->GetDocument()->GetFolder() : nullptr;
    if (!folder) return std::nullopt;
    libqz::qzValue value;
    std::optional<std::u16string> name;
    if (folder->GetInfo(u"NameForParse", value) && value.GetKind() == libqz::qzValue::kWideString)
        name = std::u16string(value.WideStringView());
    // Gives back the reference from GetFolder. The name was copied into its own string above, so
    // it outlives both the folder and the value.
    folder->Release();
    return name;
}

// ---- Progress dialogs

void CMainFrame::AddProgressDialog(QWidget* dialog)
{
    // Held as a QPointer, which turns null by itself when the dialog is deleted elsewhere; the
    // list does not own the dialogs.
    if (dialog) progressDialogs_.emplace_back(dialog);
}

size_t CMainFrame::ProgressDialogCount() const
{
    // Entries of deleted dialogs can remain in the list, so the size of the vector would count too
    // many.
    return static_cast<size_t>(std::count_if(progressDialogs_.begin(), progressDialogs_.end(),
                                             [](const QPointer<QWidget>& d) { return !d.isNull(); }));
}

void CMainFrame::DestroyProgressDialogs()
{
    std::vector<QPointer<QWidget>> dialogs;
    // The list is empty from here on, so the count is 0 at once and a late cMsgDlgClose from one
    // of these dialogs is ignored.
    dialogs.swap(progressDialogs_);
    // Later, from the event loop: a dialog may be inside a handler (its own question box) now.
    for (const QPointer<QWidget>& dialog : dialogs)
        if (dialog) dialog->deleteLater();
}

// ---- Messages

LRESULT CMainFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case cMsgDlgClose: {
        // Used only for comparison until it is found in the list, because a message can name a
        // dialog that has already been deleted.
        auto* named = reinterpret_cast<QWidget*>(lParam);
        const auto it = std::find_if(progressDialogs_.begin(), progressDialogs_.end(),
                                     [named](const QPointer<QWidget>& d) { return d.data() == named; });
        // The null test is needed because an lParam of 0 equals the entry of a dialog that is
        // gone.
        if (it == progressDialogs_.end() || it->isNull()) return 0;  // not ours: ignored
        QWidget* dialog = it->data();
        progressDialogs_.erase(it);
        dialog->deleteLater();
        return 0;
    }
    case WM_COMMAND:
        // Only the low word holds the command id: a wParam of 0x00018001 gives 0x8001.
        switch (static_cast<UINT>(wParam & 0xFFFF)) {
        case kCmdUpdateBar:
            ShowUpdateNotice(!updateBar_->isVisible());
            return 0;
        case kCmdOpenLastSession:
            OpenAddressesInTabs(util::LoadLastSession());
            return 0;
        default:
            return 0;
        }
    default:
        return TwkPlainFrame::OnMessage(msg, wParam, lParam);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Once closing_ is set, a further close event is accepted straight away; running OnClose again
    // would overwrite the saved session after the tabs are gone.
    if (closing_ || OnClose()) {
        event->accept();
        return;
    }
    event->ignore();
}

// Returns false only when the user declines to cancel running jobs, and nothing has been changed
// by then. Every other path saves the session and closes all tabs.
bool CMainFrame::OnClose()
{
    TwkTaskManager* tasks = CoreTaskManager();
    if (tasks && tasks->GetOperationJobCount() != 0) {
        const int answer = platform::ui::ShowMessageBox(this, QStringLiteral("実行中のジョブが存在します。キャンセルしますか？"),
                                                        windowTitle(), MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) return false;
        LogMsg(u"debug:CMainFrame.OnClose: オンデマンドタスクをキャンセル");
        LogMsg(u"debug:CMainFrame.OnClose: 全てのオンデマンドタスク終了待ち...");
        // The tasks are ended before their progress dialogs are removed, so no running task is
        // left without its dialog.
        tasks->CancelAndWaitOndemandTasks();
        LogMsg(u"debug:CMainFrame.OnClose: ダイアログクリーンアップ");
        DestroyProgressDialogs();
        LogMsg(u"debug:CMainFrame.OnClose: OK.");
    }
    // Set only after the question, so a declined close leaves the window able to ask again next
    // time.
    closing_ = true;
    std::vector<std::u16string> addresses;
    // Gathered before the tabs close, as the documents go with them. The order is that of
    // GetAllDocuments, not of the tab bar, and the next start reopens the tabs in it.
    for (CTwkDoc* document : CTwkDoc::GetAllDocuments()) {
        const std::u16string address = document->GetAddress();
        if (!address.empty()) addresses.push_back(address);
    }
    util::SaveLastSession(addresses);
    // Sent while the panes and views still exist, so they can react before their windows are
    // destroyed.
    Broadcast(TwkMsgClose);
    ShowUpdateNotice(false);
    // From here Get returns null, so code run by the closing tabs no longer finds a main frame
    // through it.
    if (g_mainFrame == this) g_mainFrame = nullptr;
    for (CChildFrame* frame : ChildFrames()) CloseTab(frame);
    return true;
}

}  // namespace twk
