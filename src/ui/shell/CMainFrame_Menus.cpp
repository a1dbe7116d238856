// The main frame's menu bar and tool bars, built from tables of command ids; the images beside
// menu commands; the external-program and session menus; the entries' enabled and checked states.

#include "ui/shell/CMainFrame.h"

#include "core/sys/TwkSys.h"
#include "core/base/TwkAppLink.h"
#include "platform/text/qstring.h"
#include "platform/ui/ui_seam.h"
#include "ui/base/TwkOwnImages.h"
#include "ui/base/TwkSysIcons.h"
#include "ui/base/TwkUtil_OpenAddress.h"
#include "ui/shell/CChildFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QVariant>

#include <algorithm>
#include <map>

namespace twk {

namespace {

// The property that marks the menus rebuilt each time they open.
constexpr const char* kDynamicMenu = "twkDynamicMenu";
// The marks start at 1 because a menu without the property reads as 0, which FillDynamicMenu takes
// as "not dynamic".
constexpr int kExternalMenu = 1;
constexpr int kSessionMenu = 2;

// An & in a text marks the access key in menus. Qt leaves it out of the tip it derives from an
// action's text, so one table serves both uses.
struct Text {
    UINT id;
    const char16_t* text;
};
// The commands' texts, for menus and the tool bars' tips.
// clang-format off
constexpr Text kTexts[] = {
    {57600, u"新しいタブ(&N)"}, {57601, u"開く(&O)..."}, {57602, u"閉じる(&C)"}, {437, u"全てのタブを閉じる"},
    {32792, u"セッションを開く"}, {33605, u"前回終了時のセッション"}, {33711, u"セッションの保存"},
    {57635, u"切り取り(&T)"}, {57634, u"コピー(&C)"}, {57637, u"貼り付け(&P)"}, {32831, u"更新"}, {33603, u"ズーム"},
    {32837, u"新規ファイル..."}, {32839, u"新規複数ファイル.."}, {32838, u"新規フォルダ..."}, {32840, u"新規複数フォルダ..."},
    {32842, u"削除"}, {32843, u"完全削除"}, {32841, u"ゴミ箱へ削除"}, {32848, u"ゴミ箱を空にする"},
    {32844, u"コピー先..."}, {32845, u"移動先..."}, {32819, u"複製..."}, {32820, u"名前の変更..."},
    {32821, u"名前の一括変更..."}, {32822, u"属性変更..."}, {33547, u"パーミッション変更..."}, {32824, u"日付更新"},
    {32997, u"タグ編集..."}, {32834, u"圧縮..."}, {32832, u"解凍"}, {32833, u"解凍先..."},
    {32852, u"検索"}, {32854, u"次を検索"}, {32853, u"ｲﾝｸﾘﾒﾝﾀﾙ検索"},
    {32986, u"選択"}, {32987, u"選択解除"}, {32988, u"すべて選択"}, {32989, u"すべて選択解除"},
    {32994, u"選択切替"}, {32995, u"マスク..."},
    {33587, u"自動"}, {33005, u"テキスト"}, {33006, u"バイナリ"}, {33013, u"画像"}, {33007, u"Web"},
    {33008, u"Windows Media Player"}, {33009, u"PDF"}, {33011, u"ビューアを閉じる"},
    {32857, u"コマンド入力..."}, {32865, u"エクスプローラで開く"}, {32866, u"コマンドプロンプト"},
    {32858, u"オプション..."}, {32864, u"テーマ管理..."}, {32867, u"フィルター管理..."}, {32868, u"スマートタグ管理..."},
    {32870, u"外部プログラム管理..."}, {32974, u"キーカスタマイズ..."}, {32977, u"仮想フォルダ管理..."},
    {33585, u"フォント設定..."}, {33601, u"お気に入り管理..."}, {33713, u"セッション管理..."}, {32975, u"コマンド一覧..."},
    {131, u"ウィンドウ(&W)..."},
    {33594, u"オンラインマニュアル"}, {33595, u"tarnwick software 公式サイト"}, {33596, u"tarnwick software サポート"},
    {33597, u"ソフトウェアの更新を確認..."}, {57664, u"バージョン情報 Tarnwick2(&A)..."},
    {210, u"Windows 2000(&2)"}, {211, u"Office XP(&X)"}, {212, u"Windows XP(&W)"}, {213, u"Office 2003(&3)"},
    {214, u"Visual Studio 2005(&V)"}, {215, u"Office 2007 (青)(&B)"}, {216, u"Office 2007 (黒)(&L)"},
    {217, u"Office 2007 (シルバー)(&S)"}, {218, u"Office 2007 (水色)(&A)"},
};

// The images of menu commands in the program's image list.
constexpr std::pair<UINT, int> kMenuImages[] = {
    {437, 119}, {32819, 112}, {32820, 114}, {32821, 88}, {32822, 52}, {32824, 53}, {32831, 5}, {32832, 15},
    {32834, 14}, {32837, 6}, {32838, 8}, {32839, 7}, {32840, 9}, {32841, 12}, {32842, 10}, {32843, 11},
    {32844, 110}, {32845, 111}, {32852, 26}, {32853, 51}, {32854, 27}, {32857, 113}, {32864, 49}, {32865, 28},
    {32866, 48}, {32974, 33}, {32986, 40}, {32987, 38}, {32988, 41}, {32989, 39}, {32995, 101}, {32997, 17},
    {33005, 43}, {33006, 44}, {33007, 47}, {33008, 45}, {33009, 24}, {33013, 46}, {33016, 50}, {33149, 43},
    {33150, 44}, {33151, 47}, {33152, 24}, {33153, 46}, {33154, 45}, {33547, 109}, {33548, 82}, {33549, 80},
    {33550, 79}, {33551, 74}, {33552, 71}, {33553, 73}, {33554, 72}, {33555, 76}, {33556, 75}, {33557, 77},
    {33558, 70}, {33559, 83}, {33560, 84}, {33561, 81}, {33562, 85}, {33563, 86}, {33564, 78}, {33585, 92},
    {33587, 94}, {33594, 102}, {33603, 59}, {33711, 122}, {57600, 0}, {57601, 1}, {57602, 118}, {57634, 2},
    {57635, 3}, {57637, 4}, {57664, 16},
};
// Ties the table to its number of rows: a row lost or added by accident stops the build, and a
// deliberate change must adjust the number as well.
static_assert(std::size(kMenuImages) == 75);

// The tool bars: command ids with 0 as a separator, and the images of the buttons in order.
struct ToolBarLook {
    const char16_t* caption;
    int id;
    std::vector<UINT> commands;
    // One image for each command that is not 0, in the same order; separators take none. In the
    // fourth bar 33587 gets image 94, the 0 after it gets nothing, and 33005 gets 43. Adding a
    // command in the middle without its image shifts the images of all the buttons after it.
    std::vector<int> images;
};
// Built on the first call and kept until the program ends, so the reference stays valid.
const std::vector<ToolBarLook>& ToolBarLooks()
{
    static const std::vector<ToolBarLook> looks = {
        {u"標準", 59398,
         {57601, 57600, 57602, 437, 0, 32792, 33711, 0, 57635, 57634, 57637, 0, 32831, 0, 33603, 0, 32837, 32839, 32838,
          32840, 0, 32842, 32843, 32841, 0, 32844, 32845, 0, 32819, 32820, 32821, 32822, 33547, 32824, 32997, 0, 32834,
          32832, 0, 33594, 57664},
         {67, 0, 118, 119, 121, 122, 3, 2, 4, 5, 59, 6, 7, 8, 9, 10, 11, 12, 110, 111, 112, 114, 88, 52, 109, 53, 17, 14, 15, 102, 16}},
        {u"検索", 32787, {32852, 32854, 32853}, {26, 27, 51}},
        {u"選択", 32788, {32988, 32989, 32995}, {41, 39, 101}},
        {u"ビューア", 32794, {33587, 0, 33005, 33006, 33013, 33007, 33008, 33009}, {94, 43, 44, 46, 47, 45, 24}},
        {u"ツール", 32790, {32857, 32865, 32866}, {113, 28, 48}},
    };
    return looks;
}

// The menu bar. An entry is a command (id and its text), a separator (0), or a sub-menu.
struct MenuItem {
    // Only kCommand uses the id. The four kinds after kSeparator are sub-menus that take their
    // title from text, and CreateMenus fills or marks each of them in its own way.
    enum Kind { kCommand, kSeparator, kLooks, kAddresses, kSessions, kExternal } kind = kCommand;
    UINT id = 0;
    const char16_t* text = nullptr;  // sub-menus
};
constexpr MenuItem Cmd(UINT id) { return {MenuItem::kCommand, id, nullptr}; }
constexpr MenuItem Sep() { return {MenuItem::kSeparator, 0, nullptr}; }
// For the sub-menu kinds only; their own entry carries no command id.
constexpr MenuItem Sub(MenuItem::Kind kind, const char16_t* text) { return {kind, 0, text}; }

struct MenuLook {
    const char16_t* title;
    std::vector<MenuItem> items;
};
// The order here is the order on the menu bar, and MenuTitles returns its titles in the same
// order.
const std::vector<MenuLook>& MenuLooks()
{
    static const std::vector<MenuLook> menus = {
        {u"ファイル(&F)",
         {Cmd(57600), Sub(MenuItem::kAddresses, u"アドレスを開く(&O)"), Cmd(57602), Cmd(437), Sep(),
          Sub(MenuItem::kSessions, u"セッション(&S)"), Cmd(33711), Sep(), Cmd(32837), Cmd(32839), Cmd(32838), Cmd(32840), Sep(),
          Cmd(32842), Cmd(32843), Cmd(32841), Cmd(32848), Sep(), Cmd(32820), Cmd(32821), Cmd(32819), Cmd(32822), Cmd(32824),
          Cmd(33547), Cmd(32997), Sep(), Cmd(32834), Cmd(32832), Cmd(32833), Sep(), Cmd(32844), Cmd(32845), Sep(), Cmd(32865),
          Cmd(32866)}},
        {u"編集(&E)",
         {Cmd(57635), Cmd(57634), Cmd(57637), Sep(), Cmd(32986), Cmd(32987), Cmd(32988), Cmd(32989), Cmd(32994), Cmd(32995), Sep(),
          Cmd(32852), Cmd(32853), Cmd(32854)}},
        {u"表示(&V)", {Cmd(32831), Cmd(33603), Sep(), Sub(MenuItem::kLooks, u"アプリケーションの外観(&A)")}},
        {u"ビューア(&R)", {Cmd(33587), Sep(), Cmd(33005), Cmd(33006), Cmd(33013), Cmd(33007), Cmd(33008), Cmd(33009), Sep(), Cmd(33011)}},
        {u"ツール(&T)",
         {Cmd(32857), Sub(MenuItem::kExternal, u"外部プログラム(&X)"), Sep(), Cmd(32858), Sep(), Cmd(32864), Cmd(32867), Cmd(32868),
          Cmd(32870), Cmd(32974), Cmd(32977), Cmd(33585), Cmd(33601), Cmd(33713), Cmd(32975)}},
        {u"ウィンドウ(&W)", {Cmd(131)}},
        {u"ヘルプ(&H)", {Cmd(33594), Cmd(33595), Cmd(33596), Sep(), Cmd(33597), Sep(), Cmd(57664)}},
    };
    return menus;
}
// clang-format on

QString CommandText(UINT id)
{
    for (const Text& t : kTexts)
        if (t.id == id) return platform::ToQString(t.text);
    // An id without a text shows its number, so a missing row in kTexts is visible in the menu
    // instead of leaving a blank entry.
    return QString::number(id);
}

int MenuImage(UINT id)
{
    for (const auto& [command, image] : kMenuImages)
        if (command == id) return image;
    // -1 and not 0 stands for "no image", since 0 is a real image: the one of command 57600.
    // Callers therefore test for >= 0.
    return -1;
}

}  // namespace

// Converts the titles once and returns the same list on each call. The texts keep their & and the
// access key after it, so they equal what CreateMenus passes to the menu bar.
const std::vector<QString>& CMainFrame::MenuTitles()
{
    static const std::vector<QString> titles = [] {
        std::vector<QString> t;
        for (const MenuLook& menu : MenuLooks()) t.push_back(platform::ToQString(menu.title));
        return t;
    }();
    return titles;
}

// Makes the action for one command, used by menus and tool bars alike. The parent owns it, so an
// action made for a menu is deleted when that menu is cleared or destroyed. Adding it to the menu
// or bar is left to the caller.
QAction* CMainFrame::CommandAction(const QString& text, UINT id, QObject* parent)
{
    auto* action = new QAction(text, parent);
    // UpdateCommandStates reads the id back from here; an action without it is never enabled,
    // disabled or checked.
    action->setData(id);
    if (const int image = MenuImage(id); image >= 0) action->setIcon(OwnImageIcon(image));
    // Posted, as a menu's command is: the menu is closed by the time the command runs.
    const platform::WindowHandle frame = Handle();
    connect(action, &QAction::triggered, this, [frame, id] { platform::PostMessage(frame, WM_COMMAND, id, 0); });
    return action;
}

// Builds the menu bar from MenuLooks. Plain commands go through CommandAction, while the sub-menus
// for looks and addresses are filled here once. Those for sessions and external programs are only
// marked, and stay empty until FillDynamicMenu or BuildExternalProgramMenu fills them. Every menu
// and sub-menu made here is also passed to WatchMenu.
void CMainFrame::CreateMenus()
{
    QMenuBar* bar = menuBar();
    for (const MenuLook& look : MenuLooks()) {
        QMenu* menu = bar->addMenu(platform::ToQString(look.title));
        WatchMenu(menu);
        for (const MenuItem& item : look.items) {
            switch (item.kind) {
            case MenuItem::kCommand:
                menu->addAction(CommandAction(CommandText(item.id), item.id, menu));
                break;
            case MenuItem::kSeparator:
                menu->addSeparator();
                break;
            case MenuItem::kLooks: {
                QMenu* looks = menu->addMenu(platform::ToQString(item.text));
                WatchMenu(looks);
                // An action group is exclusive by default, so choosing one look takes the check
                // mark off the others. The sub-menu owns the group.
                auto* group = new QActionGroup(looks);
                for (UINT id = kCmdLookFirst; id <= kCmdLookLast; ++id) {
                    QAction* action = CommandAction(CommandText(id), id, looks);
                    action->setCheckable(true);
                    group->addAction(action);
                    looks->addAction(action);
                }
                break;
            }
            case MenuItem::kAddresses: {
                QMenu* addresses = menu->addMenu(platform::ToQString(item.text));
                util::FillOpenAddressMenu(*addresses);
                const platform::WindowHandle frame = Handle();
                // These actions come from FillOpenAddressMenu and not from CommandAction, so the
                // image and the posting of the command are added here.
                for (QAction* action : addresses->actions()) {
                    const UINT id = action->data().toUInt();
                    // Separators and other entries without an id read as 0 and must not post a
                    // command.
                    if (id == 0) continue;
                    if (const int image = MenuImage(id); image >= 0) action->setIcon(OwnImageIcon(image));
                    connect(action, &QAction::triggered, this, [frame, id] { platform::PostMessage(frame, WM_COMMAND, id, 0); });
                }
                WatchMenu(addresses);
                break;
            }
            case MenuItem::kSessions: {
                QMenu* sessions = menu->addMenu(platform::ToQString(item.text));
                // The property alone ties this sub-menu to FillSessionMenu; no pointer to it is
                // kept.
                sessions->setProperty(kDynamicMenu, kSessionMenu);
                WatchMenu(sessions);
                break;
            }
            case MenuItem::kExternal: {
                // Kept in a member, unlike the other sub-menus, because RunManageDialog rebuilds
                // it after the list of programs has changed, without the menu being opened.
                externalMenu_ = menu->addMenu(platform::ToQString(item.text));
                externalMenu_->setProperty(kDynamicMenu, kExternalMenu);
                WatchMenu(externalMenu_);
                break;
            }
            }
        }
    }
}

void CMainFrame::CreateToolBars()
{
    for (const ToolBarLook& look : ToolBarLooks()) {
        QToolBar* bar = addToolBar(platform::ToQString(look.caption));
        // QMainWindow::saveState and restoreState recognise a tool bar by its object name, so the
        // ids in the table must stay unique and unchanged between runs.
        bar->setObjectName(QString::number(look.id));
        bar->setMovable(false);
        bar->setIconSize(QSize(16, 16));
        // Counts buttons and not entries: separators skip ahead before it moves on.
        size_t image = 0;
        for (UINT id : look.commands) {
            if (id == 0) {
                bar->addSeparator();
                continue;
            }
            QAction* action = CommandAction(CommandText(id), id, bar);
            // Replaces the menu image that CommandAction has set, so a button can differ from its
            // menu entry: 57601 shows image 67 here and image 1 in a menu. If the images run out,
            // the button keeps its menu image.
            if (image < look.images.size()) action->setIcon(OwnImageIcon(look.images[image++]));
            bar->addAction(action);
        }
        // UpdateCommandStates without arguments goes through this list.
        toolBars_.push_back(bar);
    }
}

// Rebuilds the sub-menu from the current records. It does nothing until CreateMenus has made the
// menu, and without a TwkSys it leaves the menu empty.
void CMainFrame::BuildExternalProgramMenu()
{
    if (!externalMenu_) return;
    // Also deletes the old actions, since the menu is their parent; otherwise they would pile up
    // with each rebuild.
    externalMenu_->clear();
    TwkSys* sys = CoreSys();
    if (!sys) return;
    const auto& programs = sys->externalPrograms.Records();
    // Both ends of the id range count, hence the + 1. Programs beyond it get no entry, because
    // their ids would run into those of other commands.
    const size_t count = std::min<size_t>(programs.size(), kCmdExternalProgramLast - kCmdExternalProgramFirst + 1);
    for (size_t i = 0; i < count; ++i) {
        const UINT id = kCmdExternalProgramFirst + static_cast<UINT>(i);
        // A null record still gets an entry, with an empty name. The id comes from the position,
        // and RunExternalProgram turns it back into the same index, so the loop follows the list
        // one to one.
        QAction* action = CommandAction(programs[i] ? platform::ToQString(programs[i]->name) : QString(), id, externalMenu_);
        // The program file's own icon, where it has one.
        if (programs[i] && programs[i]->iconIndex >= 0) action->setIcon(TwkSysIcons::Instance().Icon(programs[i]->iconIndex));
        externalMenu_->addAction(action);
    }
}

// Fills both the sub-menu of the menu bar and the popup of ShowSessionMenu. The last session comes
// first and is there even without a TwkSys; the stored sessions follow below the separator.
void CMainFrame::FillSessionMenu(QMenu& menu)
{
    menu.clear();
    menu.addAction(CommandAction(CommandText(kCmdOpenLastSession), kCmdOpenLastSession, &menu));
    menu.addSeparator();
    TwkSys* sys = CoreSys();
    if (!sys) return;
    const auto& sessions = sys->sessions.Records();
    // Capped like the external programs, so that no session gets an id past kCmdSessionLast.
    const size_t count = std::min<size_t>(sessions.size(), kCmdSessionLast - kCmdSessionFirst + 1);
    for (size_t i = 0; i < count; ++i) {
        const UINT id = kCmdSessionFirst + static_cast<UINT>(i);
        menu.addAction(CommandAction(sessions[i] ? platform::ToQString(sessions[i]->name) : QString(), id, &menu));
    }
}

// Rebuilds a marked menu from the current records and tells whether it did. It must run before the
// entries' states are updated, since rebuilding replaces the actions.
bool CMainFrame::FillDynamicMenu(QMenu* popup)
{
    // An unset property is an invalid QVariant, and its toInt gives 0, so ordinary menus end in
    // the default case.
    switch (popup->property(kDynamicMenu).toInt()) {
    case kExternalMenu:
        BuildExternalProgramMenu();
        return true;
    case kSessionMenu:
        FillSessionMenu(*popup);
        return true;
    default:
        return false;
    }
}

void CMainFrame::UpdateCommandStates(const QList<QAction*>& actions)
{
    for (QAction* action : actions) {
        bool isCommand = false;
        const UINT id = action->data().toUInt(&isCommand);
        // Separators carry no data, so the conversion fails for them. An entry that opens a
        // sub-menu stays as it is, whatever its commands say.
        if (!isCommand || id == 0 || action->menu()) continue;
        action->setEnabled(IsCommandEnabled(id));
        // setChecked emits toggled but not triggered, so bringing the check mark up to date does
        // not post the command.
        if (action->isCheckable()) action->setChecked(IsCommandChecked(id));
    }
}

// The answers depend on the active tab, so the buttons are only as current as the last call.
void CMainFrame::UpdateCommandStates()
{
    for (QToolBar* bar : toolBars_) UpdateCommandStates(bar->actions());
}

// Here nothing connects the entries to a posted command, unlike in CreateMenus, so the chosen id
// is routed directly once the popup has closed. 0 means that nothing was chosen.
void CMainFrame::ShowOpenAddressMenu(const QPoint& at)
{
    QMenu menu(this);
    util::FillOpenAddressMenu(menu);
    const int chosen = platform::ui::TrackPopupMenu(menu, at);
    if (chosen != 0) RouteCommand(static_cast<UINT>(chosen));
}

}  // namespace twk
