/*
 * Runs shell verbs on a selection of items within one folder, either picked from a popup menu or
 * named directly. Create stores the selection and builds the menu, and Track shows it; InvokeVerb
 * does without the menu. Verbs from either way go to InvokeCommand, which calls the installed
 * invoker or else qzDefaultInvokeVerb. Create and InvokeVerb both begin by discarding the previous
 * menu and selection.
 */
#include "platform/ui/qzContextMenu.h"

#include <QAction>
#include <QFile>
#include <QMenu>

#include "platform/shell/trash.h"
#include "platform/shell/xdg.h"
#include "platform/ui/shell_items.h"
#include "platform/ui/ui_seam.h"

namespace libqz {

using platform::shell::Verb;

namespace {
qzVerbInvoker g_invoker;
}  // namespace

void qzSetVerbInvoker(qzVerbInvoker invoker) { g_invoker = std::move(invoker); }

bool qzDefaultInvokeVerb(Verb verb, std::string_view parent, const std::vector<std::string>& children)
{
    using namespace platform::shell;
    if (children.empty()) return false;
    switch (verb) {
    case Verb::Copy:
    case Verb::Cut: return PutItemsOnClipboard(parent, children, verb == Verb::Cut);
    case Verb::Open:
    case Verb::Delete: {
        bool all = true;
        for (const std::string& child : children) {
            const auto path = FileSystemPath(std::string(parent) + child);
            // `all` stands last so that a failure does not stop the work: if the second of three
            // items fails, the third is still handled and the result is false.
            all = path && (verb == Verb::Open ? OpenWithDefaultHandler(*path) : MoveToTrash(*path)) && all;
        }
        return all;
    }
    case Verb::Rename:
    case Verb::Properties: return false;
    }
    return false;
}

qzContextMenu::~qzContextMenu() { Destroy(); }

// Replaces the stored selection. Fails on a null folder, a null entry or an item that Locate does
// not find; a count of zero passes and leaves the selection empty.
bool qzContextMenu::Take(const qzShellFolderPtr& folder, const platform::shell::PCIDL* children, uint32_t count)
{
    if (!folder || (count > 0 && !children)) return false;
    parent_ = folder->List();
    children_.clear();
    for (uint32_t i = 0; i < count; ++i) {
        if (!children[i]) return false;
        children_.emplace_back(platform::shell::ListBytes(children[i]));
        if (!platform::shell::Locate(parent_ + children_.back())) return false;
    }
    return true;
}

bool qzContextMenu::Create(const qzShellFolderPtr& folder, QWidget* owner, const platform::shell::PCIDL* children,
                           uint32_t count)
{
    Destroy();
    if (!Take(folder, children, count)) return false;
    menu_ = new QMenu(owner);
    for (int i = 0; i < platform::shell::kVerbCount; ++i) {
        QAction* action = menu_->addAction(QString::fromStdU16String(platform::shell::VerbMenuText(static_cast<Verb>(i))));
        // Track subtracts 1 from this number to get the verb back, so kFirstCommand must be 1.
        action->setData(kFirstCommand + i);
    }
    return true;
}

// Returns 0 when nothing was chosen or a verb was run here. Higher commands are left to the
// caller, counted from 1: kLastCommand + 3 comes back as 3.
int qzContextMenu::Track(const QPoint& screenPoint, QWidget* owner)
{
    if (!menu_) return 0;
    QAction* chosen = platform::ui::RunMenu(*menu_, screenPoint);
    const int id = chosen ? chosen->data().toInt() : 0;
    if (id <= 0) return 0;
    if (id > kLastCommand) return id - kLastCommand;
    InvokeCommand(id - 1);
    return 0;
}

bool qzContextMenu::InvokeCommand(int offset)
{
    if (offset < 0 || offset >= platform::shell::kVerbCount) return false;
    const Verb verb = static_cast<Verb>(offset);
    return g_invoker ? g_invoker(verb, parent_, children_) : qzDefaultInvokeVerb(verb, parent_, children_);
}

bool qzContextMenu::InvokeVerb(std::string_view verbName, const qzShellFolderPtr& folder, QWidget* owner,
                               const platform::shell::PCIDL* children, uint32_t count)
{
    Destroy();
    const auto verb = platform::shell::VerbFromName(verbName);
    // The chain stops at the first failure, so nothing is invoked for an unknown name or a
    // selection Take rejects.
    const bool ok = verb && Take(folder, children, count) && InvokeCommand(static_cast<int>(*verb));
    Destroy();
    return ok;
}

void qzContextMenu::Destroy()
{
    delete menu_;
    menu_ = nullptr;
    parent_.clear();
    children_.clear();
}

// Null when the user cancels or no item list can be made from the chosen path.
platform::shell::PIDL qzBrowseForFolder(QWidget* owner)
{
    const QString home = QFile::decodeName(QByteArray::fromStdString(platform::shell::HomeDir()));
    const auto chosen = platform::ui::PickFolder(owner, QStringLiteral(u"フォルダを選択してください"), home);
    if (!chosen) return nullptr;
    const auto list = platform::shell::ListFromPath(*chosen);
    return list ? platform::shell::AllocList(*list) : nullptr;
}

}  // namespace libqz
