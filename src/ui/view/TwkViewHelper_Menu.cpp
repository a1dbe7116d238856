// The view helper's context menu: the shell menu of the selected items with the program's own
// "open in a new tab" on top, and the shell bindings it is built from (the current folder's shell
// folder and the items' item-id lists).

#include "ui/view/TwkViewHelper.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QWidget>

#include "libqz/qzRefPtr.h"
#include "platform/window/wnd.h"

#include "core/tab/CTwkDoc.h"
#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCommandMap.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Item.h"
#include "ui/base/TwkUtil_Tabs.h"
#include "ui/view/TwkViewServer.h"

namespace twk {

namespace {

namespace sh = platform::shell;

// A list decoded from its Base64 text (validated), as bytes without the terminator.
std::optional<std::string> ListFromText(const std::u16string& text)
{
    // The decoded list is allocated, so its bytes are copied out and the list is freed here;
    // callers get a plain string and have nothing to release.
    sh::PIDL list = util::StringToItemIdList(text);
    if (!list) return std::nullopt;
    std::string bytes(sh::ListBytes(list));
    sh::FreeList(list);
    return bytes;
}

libqz::qzShellFolderPtr Bind(const std::string& absolute)
{
    // An empty list stands for the desktop, the root that the absolute lists start from, so there
    // is nothing to bind.
    if (absolute.empty()) return sh::Folder::Desktop();
    std::shared_ptr<const sh::Folder> folder;
    if (sh::Folder::Desktop()->BindToObject(absolute, folder) != S_OK) return nullptr;
    return folder;
}

}  // namespace

bool TwkViewHelper::HandleMenuMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

// Returns null when the document's address cannot be turned into a shell folder. If absolute is
// given, it receives a list that the caller must free, or null on failure.
libqz::qzShellFolderPtr TwkViewHelper::GetShellFolder(sh::PIDL* absolute)
{
    if (absolute) *absolute = nullptr;
    if (!document) return nullptr;
    const std::u16string address = document->GetAddress();
    std::u16string scheme, field1, field2;
    util::SplitAddress3(address, scheme, field1, field2);
    // Three states matter: no value means the address could not be resolved, an empty string means
    // the desktop, and other bytes are an absolute list.
    std::optional<std::string> list;
    if (address.rfind(u"fs:", 0) == 0) {
        list = sh::ListFromPath(platform::Utf16ToUtf8(field1));  // nothing when the path is gone
    } else if (address.rfind(u"itemidlist:", 0) == 0) {
        // An address with nothing behind the scheme means the desktop, so it must give an empty
        // list and not a missing one.
        list = field1.empty() ? std::optional<std::string>(std::string()) : ListFromText(field1);
    } else if (address.rfind(u"csidl:", 0) == 0) {
        const int32_t csidl = util::CsidlFromName(field1);
        std::string bytes;
        if (csidl >= 0 && sh::GetSpecialFolderLocation(csidl, bytes) == S_OK) list = bytes;
    }
    if (!list) return nullptr;
    libqz::qzShellFolderPtr folder = Bind(*list);
    // Allocated only after the binding has worked, so a failed call leaves the caller nothing to
    // free.
    if (folder && absolute) *absolute = sh::AllocList(*list);
    return folder;
}

// All or nothing: on success lists matches ids in number and order and the caller frees it; on
// failure it is empty. Whatever it holds on entry is freed first, so it may contain only lists it
// owns.
bool TwkViewHelper::GetItemIdLists(const std::vector<uint32_t>& ids, std::vector<sh::PIDL>& lists)
{
    FreeItemIdLists(lists);
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) return false;
    bool all = true;
    for (uint32_t id : ids) {
        const auto text = util::QueryInfoText(libqz::qzAdopt(folder->GetItemById(id)).get(), u"File.ItemIdList");
        sh::PIDL list = text ? util::StringToItemIdList(*text) : nullptr;
        if (!list) {
            all = false;
            break;
        }
        lists.push_back(list);
    }
    if (!all) FreeItemIdLists(lists);
    return all;
}

void TwkViewHelper::FreeItemIdLists(std::vector<sh::PIDL>& lists)
{
    for (sh::PIDL list : lists) sh::FreeList(list);
    // Cleared so that no freed pointer stays behind and a second call does nothing.
    lists.clear();
}

// Returns -1 when the selection cannot be given a shell menu, 0 when creating the menu fails, and
// otherwise the answer of Track.
int TwkViewHelper::ShowContextMenu()
{
    std::vector<uint32_t> ids;
    GetSelectedIds(ids);
    if (ids.empty()) return -1;

    libqz::qzShellFolderPtr shellFolder = GetShellFolder();
    std::vector<sh::PIDL> lists;
    if (shellFolder) {
        // On failure GetItemIdLists has already emptied the lists, so returning here leaks
        // nothing.
        if (!GetItemIdLists(ids, lists)) return -1;
    } else {
        // No shell binding for the folder itself: the items' full lists must share one parent.
        libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
        if (!folder) return -1;
        std::optional<std::string> parent;
        bool ok = true;
        for (uint32_t id : ids) {
            const auto text = util::QueryInfoText(libqz::qzAdopt(folder->GetItemById(id)).get(), u"File.FullItemIdList");
            const auto full = text ? ListFromText(*text) : std::nullopt;
            const auto parts = full ? sh::SplitIds(*full) : std::nullopt;
            if (!parts || parts->empty()) {
                ok = false;
                break;
            }
            const std::string last(parts->back().bytes);
            // Cuts the last id off the full list. Example: ids of 20, 30 and 40 bytes make a list
            // of 90 bytes; the last 40 become the child and the first 50 the parent. An item with
            // a single id gets an empty parent, which Bind takes as the desktop.
            const std::string itemParent = full->substr(0, full->size() - last.size());
            // The menu is created from one folder and children relative to it, so a selection
            // spread over several parents gets no menu.
            if (parent && *parent != itemParent) {
                ok = false;
                break;
            }
            parent = itemParent;
            lists.push_back(sh::AllocList(last));
        }
        folder.Reset();
        if (ok && parent) shellFolder = Bind(*parent);
        if (!ok || !shellFolder) {
            FreeItemIdLists(lists);
            return -1;
        }
    }

    QWidget* owner = dynamic_cast<QWidget*>(view);
    int answer = 0;
    // These are borrowed pointers into lists, which is why the lists are freed only after the menu
    // has been destroyed.
    std::vector<sh::PCIDL> children(lists.begin(), lists.end());
    if (contextMenu.Create(shellFolder, owner, children.data(), static_cast<uint32_t>(children.size()))) {
        // The program's own commands take the entries that need the program: they ask first and
        // leave the view's items in order.
        TwkCommandMap* commands = viewServer ? &viewServer->commandMap : nullptr;
        // The hook captures the command map and not the helper. It returns false, meaning the verb
        // was not taken, for verbs other than these three and when the map has no such command.
        contextMenu.SetVerbHook([commands](sh::Verb verb) {
            const char16_t* name = verb == sh::Verb::Delete   ? u"delete-item"
                                   : verb == sh::Verb::Trash  ? u"recycle-item"
                                   : verb == sh::Verb::Rename ? u"rename-item"
                                                              : nullptr;
            if (!name || !commands || !commands->Find(name)) return false;
            commands->Invoke(name);
            return true;
        });
        QMenu* menu = contextMenu.GetMenu();
        QList<QAction*> actions = menu->actions();
        const int count = 0;  // own entries inserted so far
        auto* own = new QAction(QString::fromStdU16String(kOpenInNewTabText), menu);
        own->setData(kFirstOwnMenuId + count);
        // On an empty menu first is null, and Qt then appends instead of inserting. Otherwise the
        // order is the own entry, the separator, then the shell's entries.
        QAction* first = actions.isEmpty() ? nullptr : actions.front();
        menu->insertAction(first, own);
        menu->insertSeparator(first);
        answer = contextMenu.Track(QCursor::pos(), owner);
        contextMenu.Destroy();
    }
    FreeItemIdLists(lists);
    // Works from the ids, so it can run after the menu and the lists are gone.
    if (answer == 1) OpenInNewTab(ids);
    return answer;
}

// Opens one tab for each browsable item that has an address and passes over the others, including
// ids the folder no longer knows.
void TwkViewHelper::OpenInNewTab(const std::vector<uint32_t>& ids)
{
    // The reference keeps this folder in use for all the ids, even if opening a tab changes the
    // current folder.
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) return;
    util::TwkXTabHost* host = util::TabHost();
    for (uint32_t id : ids) {
        auto item = libqz::qzAdopt(folder->GetItemById(id));
        if (!item) continue;
        if (util::QueryInfoBool(item.get(), u"Private.Browsable")) {
            if (const auto address = util::QueryInfoText(item.get(), u"Private.Address"); address && host)
                host->OpenAddressInNewTab(*address);
        }
    }
}

}  // namespace twk
