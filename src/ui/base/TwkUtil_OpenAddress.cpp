/*
 * Offers the kinds of address that can be opened and turns a chosen command into an address
 * string. ShowOpenAddressMenu only posts the command; AskAddress produces the address. It tries
 * three sources in turn: the fixed special folders, the one-line questions of kQuestions, and the
 * dialogs registered through SetAddressDialog. Typed paths go through ExpandPath and
 * FolderAddress, while other answers get a scheme or stay as entered.
 */
#include "ui/base/TwkUtil_OpenAddress.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>

#include <map>
#include <mutex>

#include "platform/shell/item_id.h"
#include "platform/shell/xdg.h"
#include "platform/text/utf.h"
#include "platform/text/qstring.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/window.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkUtil_Address.h"

namespace twk::util {

namespace {

struct MenuCommand {
    int id;
    const char16_t* text;
};

// Menu order: "マイ ドキュメント" follows "マイ コンピュータ".
constexpr MenuCommand kMenu[] = {
    {cCmdOpenFolder, u"フォルダ..."},
    {cCmdOpenDesktop, u"デスクトップ"},
    {cCmdOpenDrives, u"マイ コンピュータ"},
    {cCmdOpenDocuments, u"マイ ドキュメント"},
    {cCmdOpenPictures, u"マイ ピクチャ"},
    {cCmdOpenMusic, u"マイ ミュージック"},
    {cCmdOpenVideo, u"マイ ビデオ"},
    {cCmdOpenSearch, u"ファイル検索..."},
    {cCmdOpenEverything, u"ファイル検索(Everything)..."},
    {cCmdOpenFtp, u"Ftp..."},
    {cCmdOpenGrep, u"Grep..."},
    {cCmdOpenWeb, u"Web..."},
    {cCmdOpenFeed, u"フィード..."},
    {cCmdOpenSmileVideo, u"ニコニコ動画..."},
    {cCmdOpenTag, u"タグ..."},
    {cCmdOpenVirtual, u"仮想フォルダ..."},
    {cCmdOpenDirect, u"直接入力..."},
};

struct Question {
    int id;
    const char16_t* prompt;
    const char16_t* scheme;  // null: the text is the address as entered
};

// A command listed here is answered by one line of text and never reaches the registered dialogs.
constexpr Question kQuestions[] = {
    {cCmdOpenFolder, u"フォルダを指定してください", nullptr},
    {cCmdOpenFtp, u"FTP のプロファイル名を入力してください", u"ftp"},
    {cCmdOpenWeb, u"URL を指定してください", nullptr},
    {cCmdOpenFeed, u"フィードの URL を指定してください", u"feed"},
    {cCmdOpenVirtual, u"仮想フォルダ名を入力してください", u"virtual"},
    {cCmdOpenDirect, u"アドレスを入力してください", nullptr},
};

// Special folders in command order 33549-33554.
constexpr const char16_t* kCsidlNames[] = {u"CSIDL_DESKTOP", u"CSIDL_DRIVES", u"CSIDL_MYPICTURES",
                                           u"CSIDL_MYMUSIC", u"CSIDL_MYVIDEO", u"CSIDL_PERSONAL"};

// Guards the map below; SetAddressDialog and AskAddress hold it around each access.
std::mutex g_dialogLock;
std::map<int, AddressDialog>& Dialogs()
{
    // Built on first use, so the map exists however early a dialog is registered.
    static std::map<int, AddressDialog> dialogs;
    return dialogs;
}

const char16_t* MenuText(int command)
{
    for (const auto& m : kMenu)
        if (m.id == command) return m.text;
    return u"";
}

// The menu text without its trailing "...", as the dialog's title.
QString TitleOf(int command)
{
    QString title = platform::ToQString(MenuText(command));
    // "Web..." becomes "Web"; a text without the dots stays whole.
    if (title.endsWith(QStringLiteral("..."))) title.chop(3);
    return title;
}

// The schemes of the program's addresses; a typed text that begins with none of them (and is no
// web address) is a path.
constexpr std::u16string_view kSchemes[] = {u"fs", u"itemidlist", u"csidl", u"ftp", u"etp", u"http", u"archive",
                                            u"feed", u"niconico", u"virtual", u"search", u"grep", u"tag"};

bool IsAddressText(std::u16string_view text)
{
    // The prefix test also covers "https", which the scheme table does not list.
    if (text.substr(0, 4) == u"http") return true;
    const size_t colon = text.find(u':');
    if (colon == std::u16string_view::npos) return false;
    // The whole part before the first colon must match, in the same case: "ftp:x" is an address,
    // while "/a:b" yields "/a" and counts as a path.
    for (std::u16string_view scheme : kSchemes)
        if (text.substr(0, colon) == scheme) return true;
    return false;
}

std::u16string FolderAddress(const std::u16string& path)
{
    const platform::shell::PIDL list = PathToItemIdList(path);
    // A path that gives no item list still gets an address, under the "fs" scheme.
    if (!list) return MakeAddress(u"fs", path);
    std::u16string address = MakeAddress(u"itemidlist", ItemIdListToString(list));
    // The list is owned here and is freed only after the string has been made from it.
    platform::shell::FreeList(list);
    return address;
}

}  // namespace

void SetAddressDialog(int command, AddressDialog dialog)
{
    std::lock_guard<std::mutex> guard(g_dialogLock);
    if (dialog)
        Dialogs()[command] = std::move(dialog);
    else
        Dialogs().erase(command);
}

void FillOpenAddressMenu(QMenu& menu)
{
    for (const auto& m : kMenu) {
        QAction* action = menu.addAction(platform::ToQString(m.text));
        action->setData(m.id);
    }
}

int ShowOpenAddressMenu()
{
    QMenu menu;
    FillOpenAddressMenu(menu);
    QAction* chosen = platform::ui::RunMenu(menu, QCursor::pos());
    if (!chosen) return 0;
    // The action dies with the local menu, so its command is read before returning.
    const int command = chosen->data().toInt();
    // Posted rather than sent, so the command is not carried out inside this call.
    platform::PostMessage(MainFrameWindow(), WM_COMMAND, static_cast<WPARAM>(command), 0);
    return command;
}

std::u16string ExpandPath(const std::u16string& text, const std::u16string& base)
{
    // substr(1) keeps the slash: with the home folder "/home/u", "~/a" becomes "/home/u/a". A name
    // such as "~x" is treated as an ordinary relative one.
    if (text == u"~" || text.rfind(u"~/", 0) == 0) return platform::Utf8ToUtf16(platform::shell::HomeDir()) + text.substr(1);
    if (text.empty() || text[0] == u'/' || base.empty() || base[0] != u'/') return text;
    // Base "/a" and text "b" give "/a/b"; base "/" gives "/b" without a doubled slash. Parts such
    // as ".." are kept as typed.
    return base.back() == u'/' ? base + text : base + u'/' + text;
}

std::u16string AskAddress(int command, QWidget* owner, const std::u16string& base)
{
    if (!owner) owner = QApplication::activeWindow();
    // Needs the ids to be consecutive and kCsidlNames to be in id order, not menu order: 33554 -
    // 33549 = 5 picks CSIDL_PERSONAL.
    if (command >= cCmdOpenDesktop && command <= cCmdOpenDocuments)
        return MakeAddress(u"csidl", kCsidlNames[command - cCmdOpenDesktop]);

    for (const auto& q : kQuestions) {
        if (q.id != command) continue;
        const auto entered = platform::ui::AskText(owner, TitleOf(command), platform::ToQString(q.prompt));
        // An empty answer names nothing to open.
        if (!entered || entered->isEmpty()) return {};
        const std::u16string text = platform::FromQString(*entered);
        // The folder command takes any text as a path, direct input only one that IsAddressText
        // rejects. With base "/home/u", "docs" becomes the address of "/home/u/docs".
        if (command == cCmdOpenFolder || (command == cCmdOpenDirect && !IsAddressText(text)))
            return FolderAddress(ExpandPath(text, base));
        return q.scheme ? MakeAddress(q.scheme, text) : text;
    }

    AddressDialog dialog;
    {
        // The function is copied under the lock and called after its release. A dialog that
        // registers another one while running would otherwise block on this mutex.
        std::lock_guard<std::mutex> guard(g_dialogLock);
        const auto it = Dialogs().find(command);
        if (it != Dialogs().end()) dialog = it->second;
    }
    return dialog ? dialog(owner) : std::u16string();
}

}  // namespace twk::util
