#include "ui/shell/CMainFrame.h"

#include "ui/job/TwkRenameItemsDlg.h"
#include "ui/job/TwkSimpleProgressJobDlg.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzValue.h"
#include "core/tab/CTwkDoc.h"
#include "ui/base/TwkUtil_ManageDialog.h"
#include "ui/options/TwkOptionDlg.h"
#include "ui/shell/CChildFrame.h"
#include "ui/shell/TwkCommandBars.h"
#include "ui/shell/TwkSaveSessionDlg.h"
#include "ui/shell/TwkSelectTabDlg.h"
#include "ui/shell/TwkWindowManagerDlg.h"
#include "platform/fs/path_kind.h"
#include "platform/text/qstring.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/wnd.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkKeyHandler.h"
#include "core/sys/TwkSys.h"
#include "core/tab/TwkApp.h"
#include "core/tasks/TwkTaskManager.h"
#include "ui/base/TwkOwnImages.h"
#include "ui/base/TwkTagDlg.h"
#include "ui/dialog/TwkEditFilterDlg.h"
#include "ui/dialog/TwkManageFilterDlg.h"
#include "ui/dialog/TwkManageSmartTagDlg.h"
#include "ui/dialog/TwkManageThemeDlg.h"
#include "ui/pane/TwkJobPane.h"
#include "ui/pane/TwkLibraryPane.h"
#include "ui/pane/TwkLogPane.h"
#include "ui/pane/TwkPropertyPane.h"
#include "core/items/TwkXFolder.h"
#include "core/sys/TwkUtil_Config.h"
#include "ui/filter/TwkSelectFilterWnd.h"
#include "ui/view/TwkViewHelper.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace twk {

// The tab area's host. While no tab is active, key strokes aimed at it (the empty tab area has the
// focus then) go to the program's key maps; a tab routes its own strokes.
class TwkMdiClient : public QWidget, public platform::Wnd {
public:
    explicit TwkMdiClient(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("MdiClient"));
        setFocusPolicy(Qt::StrongFocus);
        auto* fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        tabs = new QTabWidget(this);
        fill->addWidget(tabs);
    }
    bool PreTranslateKey(const platform::KeyMessage& key) override
    {
        if (tabs->currentWidget()) return false;
        TwkKeyHandler* handler = CoreKeyHandler();
        return handler && handler->HandleKeyboardMsg(key.vk, key.message, key.modifiers);
    }

    QTabWidget* tabs = nullptr;
};

// The filter tool window "SelectFilterTool": a tool window owned by the main frame that hides when
// the user closes it, until the main frame closes. It hears the frame's broadcasts on its handle.
class TwkFilterToolWindow : public QWidget, public platform::Wnd {
public:
    static constexpr const char16_t* kRectKey = u"twk.window.filter.rect";

    explicit TwkFilterToolWindow(QWidget* owner) : QWidget(owner, Qt::Tool)
    {
        setObjectName(QStringLiteral("SelectFilterTool"));
        setWindowTitle(QStringLiteral("Filter"));
        setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        palette_ = new TwkSelectFilterWnd(this);
        layout->addWidget(palette_);
        resize(320, 240);
        QRect stored;
        if (util::LoadRect(kRectKey, stored)) util::LoadWindowRect(kRectKey, this);
        else PlaceOver(owner);
    }
    // The main frame's close: the place is kept and the window closes for good.
    void StorePlaceAndLetClose()
    {
        util::SaveWindowRect(this, kRectKey);
        hideOnClose_ = false;
    }
    TwkSelectFilterWnd* Palette() const { return palette_; }

protected:
    // The frame's broadcasts are the palette's.
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        switch (msg) {
        case TwkMsgUpdateTheme:
        case TwkMsgUpdateFilters:
        case TwkMsgUpdateOptions:
        case TwkMsgUpdateFonts:
            result = palette_->Send(msg, wParam, lParam);
            return true;
        default:
            return platform::Wnd::OnMessage(msg, wParam, lParam, result);
        }
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (!hideOnClose_) return event->accept();
        event->ignore();
        hide();
    }
    // Escape closes it as it closes a dialog.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // Without a stored place: the top right corner of the frame's tab area, clear of its menu and
    // bars and of the names at the left of the list.
    void PlaceOver(QWidget* owner)
    {
        auto* frame = qobject_cast<QMainWindow*>(owner);
        QWidget* area = frame && frame->centralWidget() ? frame->centralWidget() : owner;
        if (!area) return;
        const QRect inside(area->mapToGlobal(QPoint(0, 0)), area->size());
        const int margin = 8;
        const int x = std::max(inside.left(), inside.right() - width() - margin);
        move(x, inside.top() + margin);
    }

    TwkSelectFilterWnd* palette_ = nullptr;
    bool hideOnClose_ = true;
};

namespace {

CMainFrame* g_mainFrame = nullptr;

bool FolderKindOpens(const std::u16string& address)
{
    return libqz::qzAdopt(CoreSys() ? CoreSys()->folderFactories.FindFactory(address) : nullptr) != nullptr;
}
// The frame whose broadcaster the views' focus reports use; it stays set after the close clears
// g_mainFrame, until the frame itself goes.
CMainFrame* g_paneBroadcaster = nullptr;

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

// The library, job, property and log panes have windows of their own; the other docks hold an
// empty widget.
QWidget* PaneContent(int id, QWidget* dock)
{
    if (id == CMainFrame::kPaneLibrary) return new TwkLibraryPane(dock);
    if (id == CMainFrame::kPaneJob) return new TwkJobPane(dock);
    if (id == CMainFrame::kPaneLog) return new TwkLogPane(dock);
    if (id == CMainFrame::kPaneProperty) return new TwkPropertyPane(dock);
    return new QWidget(dock);
}

int PaneIndex(int id)
{
    const auto& ids = CMainFrame::kPaneIds;
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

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
    // Copy, move and unpack offer the open tabs as destinations, and any folder through the browse row.
    TwkViewHelper::SetRenameItemsDialog(&TwkRenameItemsDlg::Open);
    TwkViewHelper::SetTabChooser([](QWidget* owner) -> std::optional<TwkTabChoice> {
        TwkSelectTabDlg dialog(owner);
        dialog.browseRow = true;
        if (dialog.DoModal() != IDOK || dialog.results.empty()) return std::nullopt;
        return TwkTabChoice{dialog.results.front().document, dialog.results.front().address};
    });
    // The views' tag command edits the tags in the tag dialog.
    TwkViewHelper::SetTagDialog([](QWidget* owner, const std::u16string& text) -> std::optional<std::u16string> {
        TwkTagDlg dialog(owner);
        dialog.tags = text;
        if (dialog.DoModal() != IDOK) return std::nullopt;
        return dialog.tags;
    });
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
    connect(
        button, &QPushButton::clicked, this, [this] { OnCommand(kCmdUpdate); }, Qt::QueuedConnection);
    updateBar_->hide();
    column->addWidget(updateBar_);

    mdiClient_ = new TwkMdiClient(centre);
    tabs_ = mdiClient_->tabs;
    tabs_->setObjectName(QStringLiteral("MdiTabArea"));
    tabs_->setDocumentMode(true);
    tabs_->setTabsClosable(true);
    tabs_->setMovable(true);
    tabs_->tabBar()->setElideMode(Qt::ElideRight);
    ApplyOptions();
    connect(tabs_, &QTabWidget::tabCloseRequested, this,
            [this](int index) { CloseTab(dynamic_cast<CChildFrame*>(tabs_->widget(index))); });
    column->addWidget(mdiClient_, 1);
    centreColumn_ = column;
    setCentralWidget(centre);

    ApplyLook(StoredLook());
    // The dialogs the frame's commands open.
    util::SetManageDialog(kCmdOption, [](QWidget* owner) { return RunOptionDialog(owner) ? IDOK : IDCANCEL; });
    util::SetManageDialog(kCmdManageFilter, RunManageFilterDlg);
    util::SetManageDialog(kCmdManageSmartTag, RunManageSmartTagDlg);
    util::SetManageDialog(kCmdManageTheme, RunManageThemeDlg);
    CreateBars();
    CreatePanes();
    BuildExternalProgramMenu();
    // The tool bars' entries follow the route's answers (the menus' follow as they open).
    commandStates_ = new QTimer(this);
    commandStates_->setInterval(500);
    connect(commandStates_, &QTimer::timeout, this, [this] {
        if (isVisible()) UpdateCommandStates();
    });
    commandStates_->start();
    util::SetTabHost(this);
    SetMainCmdBarHost(this);
    // The file operations started from the views put their progress dialogs in the frame's list.
    jobDialogs_ = std::make_unique<TwkProgressDialogList>();
    TwkProgressDialogList::SetCurrent(jobDialogs_.get());
}

CMainFrame::~CMainFrame()
{
    if (util::TabHost() == this) util::SetTabHost(nullptr);
    if (MainCmdBarHost() == this) SetMainCmdBarHost(nullptr);
    if (g_mainFrame == this) g_mainFrame = nullptr;
    if (g_paneBroadcaster == this) {
        g_paneBroadcaster = nullptr;
        TwkViewHelper::SetPaneBroadcaster({});
        TwkViewHelper::SetTabChooser({});
        TwkViewHelper::SetTagDialog({});
        TwkViewHelper::SetRenameItemsDialog({});
    }
    // Past the event loop nothing would run a later deletion: the list's own end cancels and
    // destroys its dialogs now.
    jobDialogs_.reset();
    DestroyProgressDialogs();
    // Tabs go before the frame's own members: their views still hear 32798.
    for (CChildFrame* frame : ChildFrames()) CloseTab(frame);
}

QString CMainFrame::CaptionText()
{
    QString text;
    for (const QString& title : MenuTitles()) text += title;
    for (const PaneLook& pane : kPanes) text += platform::ToQString(pane.caption);
    return text;
}

CMainFrame* CMainFrame::Get()
{
    return g_mainFrame;
}

void CMainFrame::CreateBars()
{
    // The menu bar shares its framework id with the standard tool bar; the saved layout is keyed by
    // object names, so the menu bar takes a name of its own.
    menuBar()->setObjectName(QStringLiteral("MenuBar"));
    CreateMenus();
    CreateToolBars();

    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("59393"));
    statusPane_ = new QLabel(status);
    statusPane_->setFixedWidth(250);
    status->addPermanentWidget(statusPane_);
}

void CMainFrame::CreatePanes()
{
    for (size_t i = 0; i < std::size(kPanes); ++i) {
        auto* dock = new QDockWidget(platform::ToQString(kPanes[i].caption), this);
        dock->setObjectName(QString::number(kPanes[i].id));
        dock->setWidget(PaneContent(kPanes[i].id, dock));
        dock->widget()->resize(200, 200);
        addDockWidget(kPanes[i].side, dock);
        panes_[static_cast<size_t>(PaneIndex(kPanes[i].id))] = dock;
        if (auto* window = dynamic_cast<platform::Wnd*>(dock->widget())) SetPaneWindow(kPanes[i].id, window->GetSafeHwnd());
    }
    tabifyDockWidget(Pane(kPaneLibrary), Pane(kPaneFolderTree));
    tabifyDockWidget(Pane(kPaneJob), Pane(kPaneLog));
    Pane(kPaneLibrary)->raise();
    Pane(kPaneJob)->raise();
    // The job and log group keeps out of the way until it is asked for (the frame's pane menu).
    Pane(kPaneJob)->hide();
    Pane(kPaneLog)->hide();
}

QDockWidget* CMainFrame::Pane(int paneId) const
{
    const int i = PaneIndex(paneId);
    return i < 0 ? nullptr : panes_[static_cast<size_t>(i)];
}

void CMainFrame::SetPaneWindow(int paneId, platform::WindowHandle window)
{
    const int i = PaneIndex(paneId);
    if (i >= 0) paneWindows_[static_cast<size_t>(i)] = window;
    if (paneId != kPaneLog) return;
    logPaneWindow_ = window;
    // Texts logged before the pane existed were announced to nobody, and later ones are not
    // announced while those wait: the pane takes them now.
    TwkLogPaneQueue* queue = CoreLogPaneQueue();
    if (window && queue && queue->Size() > 0) platform::PostMessage(window, TwkMsgUpdateLog, 0, 0);
}

void CMainFrame::PostUpdateLog()
{
    if (const platform::WindowHandle log = logPaneWindow_.load()) platform::PostMessage(log, TwkMsgUpdateLog, 0, 0);
}

void CMainFrame::ShowUpdateNotice(bool show)
{
    updateBar_->setVisible(show);
}

void CMainFrame::SetStatusPaneText(const QString& text)
{
    statusPane_->setText(text);
}

void CMainFrame::SetStatusText(int pane, const QString& text)
{
    if (pane == 0) statusBar()->showMessage(text);
    else SetStatusPaneText(text);
}

// ---- Tabs

CChildFrame* CMainFrame::AddTab(std::unique_ptr<CTwkDoc> document)
{
    auto* frame = new CChildFrame(std::move(document), tabs_);
    frame->SetMainFrameHooks({[this](UINT msg) { Broadcast(msg); }, [this] { ShowFilterWindow(); }, RunEditFilterDlg,
                              [this](int pane, const QString& text) { SetStatusText(pane, text); }});
    frame->OnCreateClient();
    const int index = tabs_->addTab(frame, QString());
    frame->SetTitleChanged([this, frame](const QString&) { UpdateTabLook(frame); });
    UpdateTabLook(frame);
    tabs_->setCurrentIndex(index);
    return frame;
}

void CMainFrame::GotoTab()
{
    TwkSelectTabDlg dialog(this);
    dialog.singleSelect = true;
    if (dialog.DoModal() != IDOK || dialog.results.empty()) return;
    CTwkDoc* document = dialog.results.front().document;
    for (CChildFrame* frame : ChildFrames())
        if (document && frame->GetDocument() == document) {
            tabs_->setCurrentWidget(frame);
            return;
        }
}

void CMainFrame::SaveSession()
{
    TwkSaveSessionDlg dialog(this);
    dialog.DoModal();
}

void CMainFrame::UpdateTabLook(CChildFrame* frame)
{
    const int index = tabs_->indexOf(frame);
    if (index < 0) return;
    const std::u16string& title = frame->GetDocument()->GetTitle();
    tabs_->setTabText(index, platform::ToQString(title));
    tabs_->setTabToolTip(index, platform::ToQString(frame->GetDocument()->GetAddress()));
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

void CMainFrame::OpenAddressesInTabs(const std::vector<std::u16string>& addresses)
{
    for (const std::u16string& address : addresses) {
        if (address.empty()) continue;
        // A folder gone since the tabs were saved would leave a tab without a folder or a name.
        if (!FolderKindOpens(address)) {
            LogMsg(u"error:log:CMainFrame.OpenAddressesInTabs: no folder opens the address. addr[%s]", address);
            continue;
        }
        CChildFrame* frame = AddTab(std::make_unique<CTwkDoc>());
        frame->GetDocument()->OnNewDocument();
        frame->GetDocument()->GetController().SetAddress(address);  // the last request wins
    }
}

bool CMainFrame::OpenAddressInNewTab(const std::u16string& address)
{
    if (address.empty()) return false;
    if (!FolderKindOpens(address)) {
        const std::u16string text = TwkController::RefusalText(address);
        LogMsg(u"ErrMsg: %s", text);
        platform::ui::ShowMessageBox(this, platform::ToQString(text), QStringLiteral("Tarnwick2"), MB_OK | MB_ICONERROR);
        return false;
    }
    OpenAddressesInTabs({address});
    return true;
}

bool CMainFrame::OpenAddressInActiveTab(const std::u16string& address)
{
    CChildFrame* frame = ActiveChildFrame();
    if (!frame || address.empty()) return false;
    frame->GetDocument()->GetController().SetAddress(address);
    return true;
}

std::vector<CChildFrame*> CMainFrame::ChildFrames() const
{
    std::vector<CChildFrame*> frames;
    for (int i = 0; i < tabs_->count(); ++i)
        if (auto* frame = dynamic_cast<CChildFrame*>(tabs_->widget(i))) frames.push_back(frame);
    return frames;
}

CChildFrame* CMainFrame::ActiveChildFrame() const
{
    return dynamic_cast<CChildFrame*>(tabs_->currentWidget());
}

void CMainFrame::CloseTab(CChildFrame* frame)
{
    const int index = frame ? tabs_->indexOf(frame) : -1;
    if (index < 0) return;
    frame->DestroyWindow();
    tabs_->removeTab(index);
    delete frame;
    // Without tabs the empty tab area takes the keys, for the program's key maps.
    if (tabs_->count() == 0 && isActiveWindow()) mdiClient_->setFocus(Qt::OtherFocusReason);
}

bool CMainFrame::ProcessShellCommand(const platform::process::CommandLineInfo& info)
{
    using Cmd = platform::process::CommandLineInfo::ShellCommand;
    if (info.shellCommand == Cmd::kFileOpen && OpenDirectoryTab(info.fileName)) return true;
    const std::vector<std::u16string> session = util::LoadLastSession();
    if (!session.empty()) {
        OpenAddressesInTabs(session);
        if (!ChildFrames().empty()) return true;
    }
    // A first start shows the user's home folder rather than an empty tab.
    NewTab();
    if (util::GetConfigString(u"twk.library.home.address", u"").empty() || !util::GetConfigBool(u"twk.home_on_newtab", true)) {
        const std::u16string home = CTwkDoc::AddressOfDirectory(QDir::homePath().toStdU16String());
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
    if (filterWindow_) platform::SendMessage(filterWindow_, msg, 0, lParam);
    for (platform::WindowHandle pane : paneWindows_)
        if (pane) platform::SendMessage(pane, msg, 0, lParam);
}

void CMainFrame::ApplyOptions()
{
    const int tabWidthMax = std::max(1, util::GetConfigInt(u"twk.tab_width_max", kDefaultTabWidthMax));
    tabs_->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { max-width: %1px; }").arg(tabWidthMax));
    if (TwkSys* sys = CoreSys())
        for (CChildFrame* frame : ChildFrames()) frame->SetViewerBelow(sys->viewerPosition != 0);
}

void CMainFrame::Broadcast(UINT msg)
{
    if (msg == TwkMsgUpdateOptions) ApplyOptions();
    BroadcastToPanes(msg, 0);
    util::BroadcastToAllViews(msg);
    if (filterWindow_) platform::SendMessage(filterWindow_, msg, 0, 0);
}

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

std::optional<std::u16string> CMainFrame::ActiveFolderNameForParse() const
{
    CChildFrame* frame = ActiveChildFrame();
    libqz::qzRefPtr<TwkXFolder> folder = frame ? frame->GetDocument()->GetFolder() : nullptr;
    if (!folder) return std::nullopt;
    libqz::qzValue value;
    std::optional<std::u16string> name;
    if (folder->GetInfo(u"NameForParse", value) && value.GetKind() == libqz::qzValue::kWideString)
        name = std::u16string(value.WideStringView());
    return name;
}

// ---- Progress dialogs

void CMainFrame::AddProgressDialog(QWidget* dialog)
{
    if (dialog) progressDialogs_.emplace_back(dialog);
}

size_t CMainFrame::ProgressDialogCount() const
{
    return static_cast<size_t>(std::count_if(progressDialogs_.begin(), progressDialogs_.end(),
                                             [](const QPointer<QWidget>& d) { return !d.isNull(); }));
}

bool CMainFrame::ProgressDialogAsks() const
{
    if (jobDialogs_ && jobDialogs_->AnyAskingUser()) return true;
    return std::any_of(progressDialogs_.begin(), progressDialogs_.end(), [](const QPointer<QWidget>& d) {
        const auto* dialog = dynamic_cast<const TwkSimpleProgressJobDlg*>(d.data());
        return dialog && dialog->IsAskingUser();
    });
}

void CMainFrame::DestroyProgressDialogs()
{
    if (jobDialogs_) jobDialogs_->DestroyAll();
    std::vector<QPointer<QWidget>> dialogs;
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
        auto* named = reinterpret_cast<QWidget*>(lParam);
        const auto it = std::find_if(progressDialogs_.begin(), progressDialogs_.end(),
                                     [named](const QPointer<QWidget>& d) { return d.data() == named; });
        if (it == progressDialogs_.end() || it->isNull()) return 0;  // not ours: ignored
        QWidget* dialog = it->data();
        progressDialogs_.erase(it);
        dialog->deleteLater();
        return 0;
    }
    case TwkMsgCloseCmdBar:
        OnCloseCmdBar();
        return 0;
    case TwkMsgUpdateLog:
        // The log facade's notice: the log pane takes the waiting texts.
        if (const platform::WindowHandle log = logPaneWindow_.load()) platform::SendMessage(log, TwkMsgUpdateLog, 0, 0);
        return 0;
    case TwkMsgExecCmdBarCommand:
        OnCmdBarCommand();
        return 0;
    case WM_COMMAND:
        OnCommand(static_cast<UINT>(wParam & 0xFFFF), static_cast<UINT>((wParam >> 16) & 0xFFFF));
        return 0;
    default:
        return TwkPlainFrame::OnMessage(msg, wParam, lParam);
    }
}

void CMainFrame::OnCommand(UINT id, UINT notification)
{
    switch (id) {
    case TwkQSearchCmdBar::kSearchId:
        ForwardToCmdBar(TwkMsgQSearch);
        return;
    case TwkQSearchCmdBar::kFindNextId:
        ForwardToCmdBar(TwkMsgFindNext);
        return;
    case TwkQSearchCmdBar::kSettingsId:
        ForwardToCmdBar(TwkMsgQSearchSetting);
        return;
    case TwkISearchCmdBar::kSettingsId:
        ForwardToCmdBar(TwkMsgISearchSetting);
        return;
    case TwkISearchCmdBar::kEditId:
        if (notification == static_cast<UINT>(TwkCommandBar::kEnChange)) ForwardToCmdBar(TwkMsgISearchChange);
        return;
    default:
        if (!RouteCommand(id)) LogMsg(u"debug:CMainFrame.OnCommand: no handler for command %u", id);
        return;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (closing_ || OnClose()) {
        event->accept();
        return;
    }
    event->ignore();
}

void CMainFrame::CloseOnQuitSignal()
{
    LogMsg(u"debug:CMainFrame.CloseOnQuitSignal: quit signal; running jobs are cancelled without a question");
    quitSignalled_ = true;
    // A box that waits for an answer (a job's question, the close question itself) is closed
    // unanswered: nobody may be there.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(window); box && box->isVisible() && box->isModal()) box->reject();
    // From the event loop, once such a box's own loop (which this may run in) has ended. A close
    // already under way (its question just closed) goes on by itself.
    QTimer::singleShot(0, this, [this] {
        if (!closing_) close();
    });
}

bool CMainFrame::OnClose()
{
    // A progress dialog that asks the user something must not go under its box: the close waits
    // until the box is answered, then runs.
    if (ProgressDialogAsks() && !quitSignalled_) {
        LogMsg(u"debug:CMainFrame.OnClose: a progress dialog asks the user; the close waits for the answer");
        if (!closeRetry_) {
            closeRetry_ = new QTimer(this);
            closeRetry_->setInterval(100);
            connect(closeRetry_, &QTimer::timeout, this, [this] {
                if (ProgressDialogAsks()) return;
                closeRetry_->stop();
                close();
            });
        }
        closeRetry_->start();
        return false;
    }
    TwkTaskManager* tasks = CoreTaskManager();
    if (tasks && tasks->GetOperationJobCount() != 0) {
        const int answer = quitSignalled_ ? IDYES
                                          : platform::ui::ShowMessageBox(this, QStringLiteral("実行中のジョブが存在します。キャンセルしますか？"),
                                                                         windowTitle(), MB_YESNO | MB_ICONQUESTION);
        // (A quit signal that came while the question was open answers it.)
        if (answer != IDYES && !quitSignalled_) return false;
        LogMsg(u"debug:CMainFrame.OnClose: オンデマンドタスクをキャンセル");
        LogMsg(u"debug:CMainFrame.OnClose: 全てのオンデマンドタスク終了待ち...");
        tasks->CancelAndWaitOndemandTasks();
        LogMsg(u"debug:CMainFrame.OnClose: ダイアログクリーンアップ");
        DestroyProgressDialogs();
        LogMsg(u"debug:CMainFrame.OnClose: OK.");
    }
    closing_ = true;
    if (filterTool_) filterTool_->StorePlaceAndLetClose();
    std::vector<std::u16string> addresses;
    for (CTwkDoc* document : CTwkDoc::GetAllDocuments()) {
        const std::u16string address = document->GetAddress();
        if (!address.empty()) addresses.push_back(address);
    }
    util::SaveLastSession(addresses);
    Broadcast(TwkMsgClose);
    ShowUpdateNotice(false);
    HideCommandBar();
    if (g_mainFrame == this) g_mainFrame = nullptr;
    for (CChildFrame* frame : ChildFrames()) CloseTab(frame);
    return true;
}

// ---- Command bars

void CMainFrame::ShowQSearchCmdBar()
{
    HideCommandBar();
    ShowCommandBar(new TwkQSearchCmdBar(Handle(), Raiser(), Commander(), this));
}

void CMainFrame::ShowISearchCmdBar()
{
    HideCommandBar();
    ShowCommandBar(new TwkISearchCmdBar(Handle(), Raiser(), Commander(), this));
}

void CMainFrame::ShowInputCmdBar()
{
    HideCommandBar();
    ShowCommandBar(new TwkInputCmdBar(Handle(), Raiser(), Commander(), this));
}

void CMainFrame::ShowCommandCmdBar()
{
    HideCommandBar();
    TwkSys* sys = CoreSys();
    std::u16string commandFile;
    std::vector<std::u16string> externalCommands;
    if (sys) {
        commandFile = sys->Folders().ProgramPath(u"tarnwick.command.xml");
        for (const auto& program : sys->externalPrograms.Records())
            if (program) externalCommands.push_back(program->command);
    }
    ShowCommandBar(new TwkCommandCmdBar(Handle(), Raiser(), Commander(), this, commandFile, externalCommands));
}

void CMainFrame::ShowSlideCmdBar()
{
    HideCommandBar();
    ShowCommandBar(new TwkSlideCmdBar(Handle(), Raiser(), Commander(), this));
}

void CMainFrame::ShowCommandBar(TwkCommandBar* bar)
{
    cmdBar_ = bar;
    util::SetStateInt(TwkCommandBar::kInputFocusKey, 0);
    LogMsg(u"debug:ShowCommandBar");
    // Above the tab area, below the update notice bar.
    centreColumn_->insertWidget(centreColumn_->indexOf(mdiClient_), bar);
    bar->show();
    bar->InitBar();
}

std::function<void(uint32_t, uintptr_t)> CMainFrame::Raiser()
{
    return [this](uint32_t code, uintptr_t payload) { cmdBarSignal_.Raise(code, reinterpret_cast<void*>(payload)); };
}

void CMainFrame::HideCommandBar()
{
    LogMsg(u"debug:HideCommandBar");
    if (TwkCommandBar* bar = cmdBar_) {
        cmdBarSignal_.Raise(kCmdBarClosed, nullptr);
        for (const auto& [owner, handle] : cmdBarReceivers_) cmdBarSignal_.Disconnect(handle);
        cmdBarReceivers_.clear();
        cmdBar_ = nullptr;
        bar->TermBar();
        centreColumn_->removeWidget(bar);
        bar->hide();
        // Later, from the event loop: the bar may be inside one of its own handlers now.
        bar->deleteLater();
    }
    util::SetStateInt(TwkCommandBar::kInputFocusKey, 0);
}

void CMainFrame::OnCloseCmdBar()
{
    HideCommandBar();
    CChildFrame* frame = ActiveChildFrame();
    if (frame && frame->GetFolderView()) frame->Send(TwkMsgSetViewFocus, 0, 0);
}

std::function<void(int, int)> CMainFrame::Commander()
{
    return [this](int id, int notification) { OnCommand(static_cast<UINT>(id), static_cast<UINT>(notification)); };
}

bool CMainFrame::ForwardToCmdBar(UINT msg)
{
    return cmdBar_ && cmdBar_->OnBarMessage(msg);  // nothing is shown: skipped
}

void CMainFrame::ConnectCmdBarEvent(const void* owner, std::function<void(uint32_t code)> receiver)
{
    if (!receiver) return;
    cmdBarReceivers_.emplace(owner, cmdBarSignal_.Connect([receiver = std::move(receiver)](uint32_t code, void*) { receiver(code); }));
}

void CMainFrame::ConnectCmdBarPayload(const void* owner, std::function<void(uint32_t code, void* payload)> receiver)
{
    if (!receiver) return;
    cmdBarReceivers_.emplace(owner, cmdBarSignal_.Connect(std::move(receiver)));
}

void CMainFrame::DisconnectCmdBarEvent(const void* owner)
{
    const auto [first, last] = cmdBarReceivers_.equal_range(owner);
    for (auto it = first; it != last; ++it) cmdBarSignal_.Disconnect(it->second);
    cmdBarReceivers_.erase(first, last);
}

TwkSearchCmdBar* CMainFrame::SearchBar() const
{
    return dynamic_cast<TwkSearchCmdBar*>(cmdBar_);
}

TwkInputCmdBar* CMainFrame::InputBar() const
{
    return dynamic_cast<TwkInputCmdBar*>(cmdBar_);
}

TwkSearchBarValues CMainFrame::CurrentSearchBar() const
{
    const TwkSearchCmdBar* bar = SearchBar();
    return bar ? bar->Values() : TwkSearchBarValues{};
}

void CMainFrame::SetSearchBarStatus(const std::u16string& text)
{
    if (TwkSearchCmdBar* bar = SearchBar()) bar->SetStatus(platform::ToQString(text));
}

void CMainFrame::SetInputBarLabel(const std::u16string& label)
{
    if (TwkInputCmdBar* bar = InputBar()) bar->SetLabel(platform::ToQString(label));
}

void CMainFrame::SetInputBarTag(uint32_t tag)
{
    if (TwkInputCmdBar* bar = InputBar()) bar->SetTag(tag);
}

TwkInputBarValues CMainFrame::CurrentInputBar() const
{
    const TwkInputCmdBar* bar = InputBar();
    if (!bar) return {};
    return {true, bar->Tag(), bar->TypedText()};
}

// ---- The menu signal

libqz::qzSignal::Handle CMainFrame::ConnectMenuEvent(libqz::qzSignal::Slot receiver)
{
    const libqz::qzSignal::Handle handle = menuSignal_.Connect(receiver);
    menuReceivers_.push_back(handle);
    return handle;
}

void CMainFrame::DisconnectMenuEvent(libqz::qzSignal::Handle handle)
{
    menuSignal_.Disconnect(handle);
    std::erase(menuReceivers_, handle);
}

void CMainFrame::WatchMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { OnShowPopupMenu(menu); });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { OnClosePopupMenu(menu); });
}

void CMainFrame::SetMenuOwnerPopup(QMenu* popup)
{
    menuOwnerPopup_ = popup;
    if (popup) WatchMenu(popup);
}

void CMainFrame::OnShowPopupMenu(QMenu* popup)
{
    const bool dynamic = FillDynamicMenu(popup);
    UpdateCommandStates(popup->actions());
    if (dynamic) return;
    menuSignal_.Raise(cEventMainFrameMenuPopup, popup);
    // Commands the frame has no image for may get one from a receiver.
    for (QAction* action : popup->actions()) {
        bool isCommand = false;
        const uint32_t command = action->data().toUInt(&isCommand);
        if (!isCommand || command == 0 || !action->icon().isNull()) continue;
        TwkMenuImageRequest request{command, -1};
        menuSignal_.Raise(cEventMainFrameMenuImage, &request);
        if (request.image >= 0) action->setIcon(OwnImageIcon(request.image));
    }
}

void CMainFrame::OnClosePopupMenu(QMenu* popup)
{
    if (!popup || popup != menuOwnerPopup_.data()) return;
    menuOwnerPopup_.clear();
    for (libqz::qzSignal::Handle handle : menuReceivers_) menuSignal_.Disconnect(handle);
    menuReceivers_.clear();
}

// ---- The filter tool window and the window manager

void CMainFrame::ShowFilterWindow()
{
    if (!filterTool_) {
        filterTool_ = new TwkFilterToolWindow(this);
        filterWindow_ = filterTool_->GetSafeHwnd();
    }
    filterTool_->show();
    filterTool_->update();
}

QWidget* CMainFrame::FilterWindow() const
{
    return filterTool_;
}

void CMainFrame::ShowWindowManager()
{
    TwkWindowManagerDlg dialog(*this);
    platform::ui::RunDialog(dialog);
}

}  // namespace twk
