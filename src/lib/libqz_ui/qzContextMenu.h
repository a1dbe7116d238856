#pragma once
// The context menu of a set of items, made of the program's own verbs, and the folder picker.
//
// Command ids: the verbs get 1..0x6FFF (verb offset + 1), the applications under "プログラムから開く"
// (the desktop entries that open every item's MIME type) 0x1000 + n; items the caller adds to
// GetMenu() after Create use 0x7000 + n, and Track returns n + 1 for them (id - 0x6FFF). Choosing a
// verb or an application runs it and Track returns 0.

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/shell/item_id.h"
#include "platform/shell/desktop_entry.h"
#include "platform/shell/namespace.h"
#include "platform/shell/verbs.h"

class QMenu;
class QWidget;

namespace libqz {

using qzShellFolderPtr = std::shared_ptr<const platform::shell::Folder>;

// Runs a verb on children (relative lists) of the parent list. Tests and the application may
// replace it; DefaultInvokeVerb opens, copies, cuts and deletes (to the Trash) and shows the
// properties of file-system items in a message box; rename needs the application and fails there.
using qzVerbInvoker = std::function<bool(platform::shell::Verb verb, std::string_view parent,
                                         const std::vector<std::string>& children)>;
void qzSetVerbInvoker(qzVerbInvoker invoker);  // empty: DefaultInvokeVerb
bool qzDefaultInvokeVerb(platform::shell::Verb verb, std::string_view parent, const std::vector<std::string>& children);
// The properties text of file-system items (name, type, place, size, time, permissions of one;
// the count and file bytes of several); empty when any item has no path or cannot be looked at.
QString qzItemPropertiesText(std::string_view parent, const std::vector<std::string>& children);

class qzContextMenu {
public:
    static constexpr int kFirstCommand = 1;
    static constexpr int kLastCommand = 0x6FFF;
    static constexpr int kFirstOpenWith = 0x1000;
    static constexpr int kLastOpenWith = 0x1FFF;
    static constexpr const char16_t* kOpenWithText = u"プログラムから開く";

    // Takes a verb chosen in this menu before the invoker does (the program's own delete and rename
    // commands); true: handled. Cleared by Destroy.
    using VerbHook = std::function<bool(platform::shell::Verb verb)>;

    qzContextMenu() = default;
    virtual ~qzContextMenu();
    qzContextMenu(const qzContextMenu&) = delete;
    qzContextMenu& operator=(const qzContextMenu&) = delete;

    bool Create(const qzShellFolderPtr& folder, QWidget* owner, const platform::shell::PCIDL* children, uint32_t count);
    // Menu messages need no forwarding here.
    bool HandleMenuMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) { return false; }
    int Track(const QPoint& screenPoint, QWidget* owner);
    bool InvokeVerb(std::string_view verb, const qzShellFolderPtr& folder, QWidget* owner,
                    const platform::shell::PCIDL* children, uint32_t count);
    void Destroy();

    QMenu* GetMenu() const { return menu_; }
    void SetVerbHook(VerbHook hook) { hook_ = std::move(hook); }
    // The applications offered under "プログラムから開く", in menu order.
    const std::vector<platform::shell::DesktopEntry>& OpenWithEntries() const { return openWith_; }

private:
    bool Take(const qzShellFolderPtr& folder, const platform::shell::PCIDL* children, uint32_t count);
    bool InvokeCommand(int offset);
    // The applications that open every child (all must be files on disk).
    void FindOpenWith();

    QMenu* menu_ = nullptr;
    std::string parent_;
    std::vector<std::string> children_;
    std::vector<platform::shell::DesktopEntry> openWith_;
    VerbHook hook_;
};

// The folder picker ("フォルダを選択してください", starting at home); the chosen folder's list
// (malloc'd, the caller frees it) or null when cancelled.
platform::shell::PIDL qzBrowseForFolder(QWidget* owner);

}  // namespace libqz
