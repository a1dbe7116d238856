// The main frame's commands: the command route, the named commands of the application's map, the
// typed commands of the command line, tabs, sessions, external programs, addresses, the manage
// dialogs with their announcements, the Trash, the file browser and terminal, the visual style.

#include "ui/shell/CMainFrame.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkCommandMap.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/tab/CTwkDoc.h"
#include "core/tab/TwkTabCommands.h"
#include "platform/shell/terminal.h"
#include "platform/shell/trash.h"
#include "platform/text/qstring.h"
#include "platform/text/utf.h"
#include "platform/ui/shell_open.h"
#include "platform/ui/ui_seam.h"
#include "ui/base/TwkUtil_ManageDialog.h"
#include "ui/base/TwkUtil_OpenAddress.h"
#include "ui/base/TwkUtil_Tabs.h"
#include "ui/shell/CChildFrame.h"
#include "ui/shell/TwkCommandBars.h"
#include "ui/view/TwkViewHelper.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>

#include <array>

namespace twk {

namespace {

constexpr const char16_t* kCaption = u"Tarnwick2";

// The manage dialogs and what announces their change after OK (0: nothing).
struct Manager {
    UINT command;
    // RunManageDialog sends this to the views and then to the panes. kCmdOption has no row here,
    // because its change goes out through Broadcast instead.
    UINT announce;
};
// clang-format off
constexpr Manager kManagers[] = {
    {CMainFrame::kCmdManageTheme,           TwkMsgUpdateTheme},
    {CMainFrame::kCmdManageFilter,          TwkMsgUpdateFilters},
    {CMainFrame::kCmdManageSmartTag,        TwkMsgUpdateSmartTags},
    {CMainFrame::kCmdManageExternalProgram, TwkMsgUpdateExternalPrograms},
    {CMainFrame::kCmdManageKeyMap,          TwkMsgUpdateKeyMap},
    {CMainFrame::kCmdManageVirtualFolder,   TwkMsgUpdateVirtualFolders},
    {CMainFrame::kCmdManageFont,            TwkMsgUpdateFonts},
    {CMainFrame::kCmdManageFavorite,        TwkMsgUpdateFavorites},
    {CMainFrame::kCmdManageSession,         0},
    {CMainFrame::kCmdCommandList,           0},
};
// clang-format on

const Manager* FindManager(UINT command)
{
    for (const Manager& m : kManagers)
        if (m.command == command) return &m;
    // Null is also the answer for kCmdOption, so callers that mean every dialog test that id
    // beside this call.
    return nullptr;
}

// Both ends belong to the range. Callers subtract first only after this test has passed, which
// keeps the unsigned difference from wrapping round to a huge index.
bool InRange(UINT id, UINT first, UINT last) { return id >= first && id <= last; }

// Returns the list by value, so a caller can walk it or hold an entry while a dialog or a program
// it started changes the records. Without a TwkSys the list is empty, and every index into it
// counts as out of range.
std::vector<libqz::qzSharedPtr<TwkExternalProgram>> ExternalPrograms()
{
    TwkSys* sys = CoreSys();
    return sys ? sys->externalPrograms.Records() : std::vector<libqz::qzSharedPtr<TwkExternalProgram>>();
}

// As with ExternalPrograms, the caller gets its own list, and an empty one without a TwkSys.
// Single entries can be null and are tested where they are used.
std::vector<std::shared_ptr<TwkSession>> Sessions()
{
    TwkSys* sys = CoreSys();
    return sys ? sys->sessions.Records() : std::vector<std::shared_ptr<TwkSession>>();
}

// A palette of the Fusion style per visual style 211-218: window, button, base, highlight and its
// text; the rest follows from them.
struct Look {
    // Plain 0xRRGGBB values with no alpha byte. QColor's constructor from a QRgb ignores alpha and
    // makes the colour opaque, so the table needs none.
    QRgb window, button, base, text, highlight, highlightedText;
};
// clang-format off
constexpr std::array<Look, 8> kLooks{{
    {0xECE9D8, 0xF5F4EE, 0xFFFFFF, 0x000000, 0x316AC5, 0xFFFFFF},  // 211 Office XP
    {0xECE9D8, 0xECE9D8, 0xFFFFFF, 0x000000, 0x3D95FF, 0xFFFFFF},  // 212 Windows XP
    {0xE3EFFF, 0xC4DBF9, 0xFFFFFF, 0x000000, 0xFFC73C, 0x000000},  // 213 Office 2003
    {0xF0F0EA, 0xEEEDE5, 0xFFFFFF, 0x000000, 0x3399FF, 0xFFFFFF},  // 214 Visual Studio 2005
    {0xBFDBFF, 0xD5E6FA, 0xFFFFFF, 0x000000, 0xFFD58C, 0x000000},  // 215 Office 2007, blue
    {0x535353, 0x6A6A6A, 0x3C3C3C, 0xFFFFFF, 0xFFD58C, 0x000000},  // 216 Office 2007, black
    {0xD0D4DD, 0xE3E6EC, 0xFFFFFF, 0x000000, 0xFFD58C, 0x000000},  // 217 Office 2007, silver
    {0xC4D3E3, 0xD8E4F0, 0xFFFFFF, 0x000000, 0xFFD58C, 0x000000},  // 218 Office 2007, aqua
}};
// clang-format on

QPalette LookPalette(const Look& look, const QPalette& start)
{
    // Roles that are not set below, such as links and the bevel shades, keep the values of the
    // starting palette.
    QPalette p = start;
    const QColor window(look.window), button(look.button), base(look.base), text(look.text);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Base, base);
    // Alternate rows are derived from the base colour, a little darker, so a look needs no entry
    // of its own for them.
    p.setColor(QPalette::AlternateBase, base.darker(106));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(look.highlight));
    p.setColor(QPalette::HighlightedText, QColor(look.highlightedText));
    // setColor without a group writes all the colour groups, so the disabled colours must come
    // after the general ones or they would be overwritten. Light text is dimmed and dark text
    // becomes mid grey: look 216 has white text, lightness 255, and gets a grey of about 159,
    // while the looks with black text, lightness 0, get 0x808080.
    p.setColor(QPalette::Disabled, QPalette::WindowText, text.lightness() > 128 ? text.darker(160) : QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, p.color(QPalette::Disabled, QPalette::WindowText));
    p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Disabled, QPalette::WindowText));
    return p;
}

// The wait cursor while the style changes.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so each one set here needs exactly one restore. The
    // destructor gives it on every way out of the scope.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and take away an override that somebody else
    // had set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Makes a fresh object for each use. QSettings cannot be copied, so it is built directly in the
// caller's place. The two names locate the stored settings: with other names StoredLook would no
// longer find the saved style.
QSettings Profile()
{
    return QSettings(QStringLiteral("tarnwick software"), QStringLiteral("Tarnwick2"));
}

}  // namespace

// ---- The route

void CMainFrame::SetAppCommands(AppCommands app)
{
    // Stored first, because RegisterFrameCommands takes the map out of app_.
    app_ = std::move(app);
    RegisterFrameCommands();
}

// Binds the names to the actions that ExecuteTypedCommand reaches through the map's Invoke. Most
// names go through RouteCommand, so the active tab may take the command before the frame does;
// next-tab, prev-tab and goto-tab call their methods directly. The callbacks hold this, so they
// must not be invoked after the frame is gone.
void CMainFrame::RegisterFrameCommands()
{
    TwkCommandMap* map = app_.map;
    if (!map) return;
    // Emptied first, so that a second call starts from a clean map and leaves no callbacks from an
    // earlier registration.
    map->Clear();
    // Builds one callback per id. The id is captured by value, since the parameter is gone by the
    // time the callback runs.
    const auto send = [this](UINT id) { return [this, id] { RouteCommand(id); }; };
    // clang-format off
    map->Register(u"new-tab",                 send(kCmdNewTab));
    map->Register(u"open-tab",                send(kCmdOpenTab));
    map->Register(u"close-tab",               send(kCmdCloseTab));
    map->Register(u"close-all-tabs",          send(kCmdCloseAllTabs));
    map->Register(u"next-tab",                [this] { ActivateNextTab(false); });
    map->Register(u"prev-tab",                [this] { ActivateNextTab(true); });
    map->Register(u"goto-tab",                [this] { GotoTab(); });
    map->Register(u"empty-recyclebin",        send(kCmdEmptyTrash));
    map->Register(u"option",                  send(kCmdOption));
    map->Register(u"input-command",           send(kCmdInputCommand));
    map->Register(u"manage-theme",            send(kCmdManageTheme));
    map->Register(u"manage-filter",           send(kCmdManageFilter));
    map->Register(u"manage-smart-tag",        send(kCmdManageSmartTag));
    map->Register(u"manage-external-program", send(kCmdManageExternalProgram));
    map->Register(u"open-explorer",           send(kCmdOpenExplorer));
    map->Register(u"open-prompt",             send(kCmdOpenPrompt));
    // clang-format on
}

// Offers a command to the active tab, then to the frame, then to the application, and stops at the
// first that takes it. The result tells whether anyone did. Ids that switch tabs skip the tab and
// also end at the frame: its answer is final, and the application is not asked.
bool CMainFrame::RouteCommand(UINT id)
{
    // No tab handles the tab-switching ids: they run what their names run.
    if (IsTabSwitchingCommand(TwkCommandId(id))) return OnFrameCommand(id);
    if (CChildFrame* frame = ActiveChildFrame(); frame && frame->OnCommand(id)) return true;
    if (OnFrameCommand(id)) return true;
    return app_.run && app_.run(id);
}

// Asks in the order of RouteCommand: tab, frame, application. An empty optional means "not my
// command" and passes the question on, while a contained false is a real answer and ends it. The
// conditions therefore test whether there is an answer, not what it is.
bool CMainFrame::IsCommandEnabled(UINT id) const
{
    if (CChildFrame* frame = ActiveChildFrame())
        if (const std::optional<bool> enabled = frame->IsCommandEnabled(id)) return *enabled;
    if (const std::optional<bool> enabled = FrameCommandEnabled(id)) return *enabled;
    return app_.handles && app_.handles(id);
}

bool CMainFrame::IsCommandChecked(UINT id) const
{
    if (InRange(id, kCmdLookFirst, kCmdLookLast)) return id == look_;
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // main window is not shown.
    if (id == kCmdUpdateBar) return !updateBar_->isHidden();
    return false;
}

// Runs what belongs to the frame itself and returns true once the id is recognised, even if
// nothing came of it: a program id beyond the end of the list is consumed here and
// RunExternalProgram then does nothing. Ranges are tested before the single ids, and their offset
// from the first id becomes the index, so kCmdExternalProgramFirst + 2 runs the third program.
bool CMainFrame::OnFrameCommand(UINT id)
{
    if (const Manager* manager = FindManager(id); manager || id == kCmdOption) {
        RunManageDialog(id);
        return true;
    }
    if (InRange(id, kCmdExternalProgramFirst, kCmdExternalProgramLast)) {
        RunExternalProgram(id - kCmdExternalProgramFirst);
        return true;
    }
    if (InRange(id, kCmdSessionFirst, kCmdSessionLast)) {
        OpenSession(id - kCmdSessionFirst);
        return true;
    }
    if (InRange(id, kCmdOpenAddressFirst, kCmdOpenAddressLast)) {
        OpenAddress(id);
        return true;
    }
    if (InRange(id, kCmdLookFirst, kCmdLookLast)) {
        SetApplicationLook(id);
        return true;
    }
    switch (id) {
    case 432: ActivateNextTab(false); return true;  // next-tab
    case 433: ActivateNextTab(true); return true;   // prev-tab
    // Sent through the route again under the other id, so that the tab and the application get
    // their turn; this switch has no case for kCmdNewTab or kCmdOpenTab.
    case 434: return RouteCommand(kCmdNewTab);      // new-tab
    case 435: return RouteCommand(kCmdOpenTab);     // open-tab
    case 436:                                       // close-tab
    case kCmdCloseTab: CloseTab(ActiveChildFrame()); return true;
    case kCmdGotoTab: GotoTab(); return true;
    case kCmdCloseAllTabs: CloseAllTabs(); return true;
    case kCmdWindowManager: ShowWindowManager(); return true;
    case kCmdHideCmdBar: HideCommandBar(); return true;
    // Toggles: a hidden notice is shown, a shown one is hidden.
    case kCmdUpdateBar: ShowUpdateNotice(updateBar_->isHidden()); return true;
    case kCmdOpenLastSession: OpenLastSession(); return true;
    case kCmdSessionMenu: ShowSessionMenu(); return true;
    case kCmdSaveSession: SaveSession(); return true;
    case kCmdEmptyTrash: EmptyRecycleBin(); return true;
    case kCmdInputCommand: ShowCommandCmdBar(); return true;
    case kCmdOpenExplorer: OpenExplorer(); return true;
    case kCmdOpenPrompt: OpenPrompt(); return true;
    default: return false;
    }
}

std::optional<bool> CMainFrame::FrameCommandEnabled(UINT id) const
{
    if (FindManager(id) || id == kCmdOption) return util::HasManageDialog(id);
    // Only ids with a record behind them are enabled. With three programs the offsets 0 to 2 are
    // enabled and offset 3 is not.
    if (InRange(id, kCmdExternalProgramFirst, kCmdExternalProgramLast)) return id - kCmdExternalProgramFirst < ExternalPrograms().size();
    if (InRange(id, kCmdSessionFirst, kCmdSessionLast)) return id - kCmdSessionFirst < Sessions().size();
    if (InRange(id, kCmdOpenAddressFirst, kCmdOpenAddressLast) || InRange(id, kCmdLookFirst, kCmdLookLast)) return true;
    switch (id) {
    case kCmdCloseTab:
    case kCmdCloseAllTabs: return ActiveChildFrame() != nullptr;
    case kCmdHideCmdBar: return cmdBar_ != nullptr;
    case kCmdWindowManager:
    case kCmdUpdateBar:
    case kCmdOpenLastSession:
    case kCmdSessionMenu:
    case kCmdSaveSession:
    case kCmdEmptyTrash:
    case kCmdInputCommand:
    case kCmdOpenExplorer:
    case kCmdOpenPrompt: return true;
    // No answer, as opposed to false: IsCommandEnabled then asks the application.
    default: return std::nullopt;
    }
}

// ---- Tabs

void CMainFrame::ActivateNextTab(bool previous)
{
    const int count = tabs_->count();
    if (count < 2) return;
    // Going back is a step of count - 1 forward, which keeps the sum from turning negative before
    // the modulo. With four tabs and the first one current, (0 + 3) % 4 gives 3, the last tab;
    // forward from there, (3 + 1) % 4 gives 0.
    const int step = previous ? count - 1 : 1;
    tabs_->setCurrentIndex((tabs_->currentIndex() + step) % count);
}

void CMainFrame::CloseAllTabs()
{
    for (CChildFrame* frame : ChildFrames()) CloseTab(frame);
}

// ---- Typed commands

void CMainFrame::OnCmdBarCommand()
{
    auto* bar = dynamic_cast<TwkCommandCmdBar*>(cmdBar_);
    if (!bar) return;  // another bar is shown: its Enter means something else
    // The text is taken before the bar is hidden, and the bar is not touched afterwards. The
    // command runs last because it may show a bar itself, as input-command does, and hiding after
    // that would close the new one.
    const std::u16string text = bar->TypedText();
    HideCommandBar();
    ExecuteTypedCommand(text);
}

// Tries the active tab first, then the external programs, then the named commands of the map. An
// external program whose command equals a name in the map therefore takes precedence over it. The
// comparison is exact, case included, and the first matching program ends the search.
void CMainFrame::ExecuteTypedCommand(const std::u16string& text)
{
    if (text.empty()) return;
    LogMsg(u"debug:CMainFrame.OnCmdBarCommand: command[%s]", text);
    if (CChildFrame* frame = ActiveChildFrame(); frame && frame->ExecuteCommand(text)) return;
    for (const libqz::qzSharedPtr<TwkExternalProgram>& program : ExternalPrograms()) {
        if (!program || program->command != text) continue;
        util::SendToActiveView(this, static_cast<LPARAM>(program->identity));
        return;
    }
    if (app_.map) app_.map->Invoke(text);
}

// ---- External programs

void CMainFrame::RunExternalProgram(size_t index)
{
    const std::vector<libqz::qzSharedPtr<TwkExternalProgram>> programs = ExternalPrograms();
    if (index >= programs.size() || !programs[index]) return;
    // This reference keeps the record alive until the end of the method, even if the list is
    // changed while the view handles the message.
    const libqz::qzSharedPtr<TwkExternalProgram> program = programs[index];
    // The active view runs it on its selection.
    if (util::SendToActiveView(this, static_cast<LPARAM>(program->identity)) != 0) return;
    // Without a view: every placeholder gives nothing; one token stays one argument.
    const TwkViewHelper::ExternalCommand command = TwkViewHelper::ExpandExternalArgs(program->args, {}, {});
    LogMsg(u"debug:CMainFrame.OnExternalProgram: path[%s] param[%s]", program->path, command.text);
    std::vector<std::string> args;
    // The arguments are handed over as a list and are not split again, so an argument with spaces
    // reaches the program whole.
    for (const std::u16string& arg : command.args) args.push_back(platform::Utf16ToUtf8(arg));
    platform::shell::StartProgram(platform::Utf16ToUtf8(program->path), args, platform::Utf16ToUtf8(program->workdir), this);
}

// ---- Addresses and sessions

void CMainFrame::OpenAddress(UINT command)
{
    // The active folder is passed along with the command. An empty answer means there is nothing
    // to open.
    const std::u16string address = util::AskAddress(static_cast<int>(command), this, util::GetActiveFolderPath(this));
    if (address.empty()) return;
    // Asked for after the dialog, so the address goes to the tab that is active now. A tab with a
    // folder view changes its own address; with no tab, or one without a folder view, the address
    // is opened in a tab of its own.
    CChildFrame* frame = ActiveChildFrame();
    if (frame && frame->GetFolderView()) {
        frame->GetDocument()->GetController().SetAddress(address);
        return;
    }
    OpenAddressesInTabs({address});
}

void CMainFrame::OpenLastSession()
{
    OpenAddressesInTabs(util::LoadLastSession());
}

void CMainFrame::OpenSession(size_t index)
{
    const std::vector<std::shared_ptr<TwkSession>> sessions = Sessions();
    // A session's id is only a position in the list, so both the index and the entry are checked
    // again when the command runs: the list may have become shorter since the menu was filled.
    if (index >= sessions.size() || !sessions[index]) return;
    OpenAddressesInTabs(sessions[index]->addresses);
}

void CMainFrame::ShowSessionMenu()
{
    QMenu menu(this);
    FillSessionMenu(menu);
    const int chosen = platform::ui::TrackPopupMenu(menu, QCursor::pos());
    if (chosen != 0) RouteCommand(static_cast<UINT>(chosen));
}

// ---- Manage dialogs

void CMainFrame::RunManageDialog(UINT command)
{
    const int answer = util::RunManageDialog(command, this);
    if (answer != IDOK) return;  // cancelled: nothing changed, nothing is announced
    if (command == kCmdOption) {
        Broadcast(TwkMsgUpdateOptions);
        return;
    }
    const Manager* manager = FindManager(command);
    if (!manager || manager->announce == 0) return;
    // The menu holds names, icons and positions of the old list, so it is rebuilt before the views
    // and panes hear of the change.
    if (command == kCmdManageExternalProgram) BuildExternalProgramMenu();
    util::BroadcastToAllViews(manager->announce);
    BroadcastToPanes(manager->announce, 0);
}

// ---- The Trash, the file browser and the terminal

void CMainFrame::EmptyRecycleBin()
{
    // Emptying cannot be undone, and nothing else on this system asks first.
    if (platform::ui::ShowMessageBox(this, platform::ToQString(kAskEmptyTrash), platform::ToQString(kCaption),
                                     MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Reached only after an explicit Yes; any other answer, closing the box included, has already
    // returned.
    if (!platform::shell::EmptyTrash(platform::shell::TrashDirs())) {
        const std::u16string text = u"ゴミ箱の中身を空にすることができませんでした。";
        LogMsg(u"ErrMsg: %s", text);
        platform::ui::ShowMessageBox(this, platform::ToQString(text), platform::ToQString(kCaption), MB_OK | MB_ICONERROR);
        return;
    }
    platform::ui::ShowMessageBox(this, QStringLiteral("ゴミ箱の中身を空にしました。"), platform::ToQString(kCaption), MB_OK);
}

void CMainFrame::OpenExplorer()
{
    // The desktop's file browser on the folder; without one, on the home folder.
    std::u16string folder = util::GetActiveFolderPath(this);
    if (folder.empty()) folder = QDir::homePath().toStdU16String();
    platform::shell::ShellOpen(platform::Utf16ToUtf8(folder), {}, this);
}

void CMainFrame::OpenPrompt()
{
    const std::string folder = platform::Utf16ToUtf8(util::GetActiveFolderPath(this));
    // The folder is passed on even when it is empty. A failure goes to the log only, without a
    // message box.
    if (!platform::shell::OpenTerminal(folder)) LogMsg(u"error:log:CMainFrame.OnOpenPrompt: no terminal could be started");
}

// ---- The visual style

UINT CMainFrame::StoredLook()
{
    bool ok = false;
    const UINT id = Profile().value(QStringLiteral("ApplicationLook"), kDefaultLook).toUInt(&ok);
    return ok && InRange(id, kCmdLookFirst, kCmdLookLast) ? id : kDefaultLook;
}

// Switches style and palette but stores nothing; SetApplicationLook adds the storing. An id out of
// range is replaced by the default before anything uses it, because it later serves as an index
// into kLooks.
void CMainFrame::ApplyLook(UINT id)
{
    if (!InRange(id, kCmdLookFirst, kCmdLookLast)) id = kDefaultLook;
    const WaitCursor wait;
    // Set even when there is no QApplication to style, so that IsCommandChecked and the stored
    // value agree with the chosen look.
    look_ = id;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QString name = id == kCmdLookFirst ? QStringLiteral("Windows") : QStringLiteral("Fusion");
        // Looks that share Fusion differ only in their palettes, so changing between them does not
        // create the style again. When the factory does not know the name it returns null and the
        // current style stays. setStyle takes ownership of the new one.
        if (QApplication::style()->name().compare(name, Qt::CaseInsensitive) != 0)
            if (QStyle* style = QStyleFactory::create(name)) QApplication::setStyle(style);
        // Read after the style change and from the style, not from the application, so no colours
        // of the previous look carry over.
        const QPalette standard = QApplication::style()->standardPalette();
        // The first look uses the standard palette and has no row, hence the extra - 1. With the
        // first look at 210, look 213 takes row 213 - 210 - 1 = 2.
        QApplication::setPalette(id == kCmdLookFirst ? standard : LookPalette(kLooks[id - kCmdLookFirst - 1], standard));
        update();
    }
}

void CMainFrame::SetApplicationLook(UINT id)
{
    ApplyLook(id);
    // Stores look_ rather than id, because ApplyLook may have replaced an id out of range with the
    // default.
    Profile().setValue(QStringLiteral("ApplicationLook"), look_);
}

}  // namespace twk
