/*
 * Builds a popup menu of shell verbs for items of one folder and runs the chosen one, or runs a
 * verb directly by name. Create copies the items' id lists, works out which applications open all
 * of them, and numbers the actions; Track shows the menu and maps the chosen number back to a
 * verb, an application or a caller's own item. Verbs go through InvokeCommand, which asks the
 * menu's hook first, then g_invoker if set, else the default. Create and InvokeVerb both start
 * with Destroy, so a hook and extra items must be added after Create.
 */
#include "libqz_ui/qzContextMenu.h"

#include <QAction>
#include <QDateTime>
#include <QIcon>
#include <QFile>
#include <QMenu>

#include <algorithm>
#include <set>

#include "platform/fs/path_kind.h"
#include "platform/shell/mime.h"
#include "platform/shell/shortcut.h"
#include "platform/shell/trash.h"
#include "platform/shell/xdg.h"
#include "platform/text/utf.h"
#include "platform/ui/shell_items.h"
#include "platform/ui/shell_open.h"
#include "platform/ui/ui_seam.h"

namespace libqz {

using platform::shell::Verb;

namespace {
// Shared by every menu in the process; while it is empty, InvokeCommand falls back to
// qzDefaultInvokeVerb.
qzVerbInvoker g_invoker;

QString PathText(const std::string& path) { return QString::fromStdU16String(platform::Utf8ToUtf16(path)); }

}  // namespace

QString qzItemPropertiesText(std::string_view parent, const std::vector<std::string>& children)
{
    using namespace platform::shell;
    std::vector<std::string> paths;
    for (const std::string& child : children)
        if (const auto path = FileSystemPath(std::string(parent) + child)) paths.push_back(*path);
    // One item without a file-system path voids the whole text: 3 children with 2 paths give an
    // empty result.
    if (paths.empty() || paths.size() != children.size()) return {};
    // Directly under the root the last slash is at 0, so at least one character is kept: "/etc"
    // gives "/", while "/home/a" gives "/home".
    const std::string folder = paths.front().substr(0, std::max<size_t>(1, paths.front().rfind('/')));
    QStringList lines;
    if (paths.size() > 1) {
        // Several items: how many and how much their files hold (folders are not walked).
        uint64_t bytes = 0;
        for (const std::string& path : paths) {
            platform::PathStatus st;
            // An entry whose status cannot be read adds no bytes but still counts among the items.
            if (platform::EntryStatusOf(path, st) && st.IsRegular()) bytes += st.size;
        }
        lines << QStringLiteral("%1 個の項目").arg(paths.size());
        lines << QStringLiteral("場所: %1").arg(PathText(folder));
        lines << QStringLiteral("ファイルのサイズ: %1 バイト").arg(bytes);
        return lines.join(QLatin1Char('\n'));
    }
    const std::string& path = paths.front();
    platform::PathStatus st;
    if (!platform::EntryStatusOf(path, st)) return {};
    const MimeInfo type = MimeInfoForFile(path);
    lines << QStringLiteral("名前: %1").arg(PathText(path.substr(path.rfind('/') + 1)));
    lines << QStringLiteral("種類: %1 (%2)").arg(QString::fromStdU16String(type.comment), QString::fromStdU16String(type.name));
    lines << QStringLiteral("場所: %1").arg(PathText(folder));
    // A link gets a target line only if it resolves, and no size line, since sizes are shown for
    // regular files alone.
    if (st.IsLink()) {
        if (const auto target = ResolveShortcut(path)) lines << QStringLiteral("リンク先: %1").arg(PathText(*target));
    }
    if (st.IsRegular()) lines << QStringLiteral("サイズ: %1 バイト").arg(static_cast<qulonglong>(st.size));
    lines << QStringLiteral("更新日時: %1")
                 .arg(QDateTime::fromSecsSinceEpoch(st.mtimeSec).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    lines << QStringLiteral("アクセス権: %1").arg(QString::fromStdString(platform::ModeText(st.mode)));
    return lines.join(QLatin1Char('\n'));
}

void qzSetVerbInvoker(qzVerbInvoker invoker) { g_invoker = std::move(invoker); }

bool qzDefaultInvokeVerb(Verb verb, std::string_view parent, const std::vector<std::string>& children)
{
    using namespace platform::shell;
    if (children.empty()) return false;
    switch (verb) {
    case Verb::Copy:
    case Verb::Cut: return PutItemsOnClipboard(parent, children, verb == Verb::Cut);
    case Verb::Open:
    case Verb::Trash:
    // Delete takes the same route as Trash: both call MoveToTrash.
    case Verb::Delete: {
        bool all = true;
        for (const std::string& child : children) {
            const auto path = FileSystemPath(std::string(parent) + child);
            if (!path) {
                all = false;
                continue;
            }
            const std::string folder = path->substr(0, std::max<size_t>(1, path->rfind('/')));
            // The action stands before "&& all" so that it still runs after an earlier failure;
            // the other way round, one failed item would keep the rest from being tried.
            all = (verb == Verb::Open ? ShellOpen(*path, folder) : MoveToTrash(*path)) && all;
        }
        return all;
    }
    case Verb::Rename: return false;
    case Verb::Properties: {
        // What the file system tells of the items; the program has no properties sheet of its own.
        const QString text = qzItemPropertiesText(parent, children);
        if (text.isEmpty()) return false;
        platform::ui::ShowMessageBox(nullptr, text, QStringLiteral("プロパティ"), MB_OK | MB_ICONINFORMATION);
        return true;
    }
    }
    return false;
}

qzContextMenu::~qzContextMenu() { Destroy(); }

// Fills parent_ and children_ and insists that each item can be located. A failure can leave them
// half filled, so callers go on only after true. A count of 0 succeeds with no children.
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
    FindOpenWith();
    // The owner becomes the menu's Qt parent and deletes it when it goes, so Destroy has to run
    // before that. With a null owner, Destroy is the only deleter.
    menu_ = new QMenu(owner);
    for (int i = 0; i < platform::shell::kVerbCount; ++i) {
        const auto verb = static_cast<Verb>(i);
        if (verb == Verb::Cut || verb == Verb::Trash || verb == Verb::Properties) menu_->addSeparator();
        QAction* action = menu_->addAction(QString::fromStdU16String(platform::shell::VerbMenuText(verb)));
        // Ids start at 1 because Track reads 0 as nothing chosen.
        action->setData(kFirstCommand + i);
        if (verb == Verb::Open && !openWith_.empty()) {
            QMenu* sub = menu_->addMenu(QString::fromStdU16String(kOpenWithText));
            for (size_t n = 0; n < openWith_.size(); ++n) {
                const auto& app = openWith_[n];
                QAction* entry = sub->addAction(QIcon::fromTheme(QString::fromStdString(app.icon)),
                                                QString::fromStdU16String(app.name.empty() ? platform::Utf8ToUtf16(app.id) : app.name));
                // The id holds an index into openWith_, so that list must stay unchanged until
                // Track has used it.
                entry->setData(kFirstOpenWith + static_cast<int>(n));
            }
        }
    }
    return true;
}

// Intersects the applications of each distinct MIME type, in the order of the first type's list:
// A, B, C and B, C, D leave B, C. One child without a path leaves openWith_ empty, and Create then
// adds no submenu.
void qzContextMenu::FindOpenWith()
{
    openWith_.clear();
    std::vector<std::string> paths;
    std::vector<std::string> types;
    for (const std::string& child : children_) {
        const auto path = platform::shell::FileSystemPath(parent_ + child);
        if (!path) return;
        paths.push_back(*path);
        const std::string type = platform::Utf16ToUtf8(platform::shell::MimeInfoForFile(*path).name);
        if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
    if (types.empty()) return;
    std::vector<platform::shell::DesktopEntry> apps = platform::shell::ApplicationsForMimeType(types[0]);
    for (size_t t = 1; t < types.size() && !apps.empty(); ++t) {
        std::set<std::string> ids;
        for (const auto& app : platform::shell::ApplicationsForMimeType(types[t])) ids.insert(app.id);
        apps.erase(std::remove_if(apps.begin(), apps.end(), [&](const auto& app) { return !ids.count(app.id); }), apps.end());
    }
    // Ids 0x1000 to 0x1FFF have room for 4096 applications; one more would get 0x2000, which Track
    // would take for a verb.
    if (apps.size() > static_cast<size_t>(kLastOpenWith - kFirstOpenWith + 1))
        apps.resize(static_cast<size_t>(kLastOpenWith - kFirstOpenWith + 1));
    openWith_ = std::move(apps);
}

int qzContextMenu::Track(const QPoint& screenPoint, QWidget* owner)
{
    if (!menu_) return 0;
    QAction* chosen = platform::ui::RunMenu(*menu_, screenPoint);
    // An action without data gives 0 and ends like a dismissed menu.
    const int id = chosen ? chosen->data().toInt() : 0;
    if (id <= 0) return 0;
    // Items added by the caller: 0x7000 - 0x6FFF returns 1.
    if (id > kLastCommand) return id - kLastCommand;
    // This range lies inside that of the verbs, so it has to be tested before InvokeCommand is
    // reached.
    if (id >= kFirstOpenWith && id <= kLastOpenWith) {
        const size_t n = static_cast<size_t>(id - kFirstOpenWith);
        if (n >= openWith_.size()) return 0;
        std::vector<std::string> paths;
        for (const std::string& child : children_)
            if (auto path = platform::shell::FileSystemPath(parent_ + child)) paths.push_back(*path);
        platform::shell::OpenWith(openWith_[n], paths, owner);
        return 0;
    }
    InvokeCommand(id - 1);
    return 0;
}

// The offset is the verb's number, one below its menu id. The range check turns away ids that
// belong to no verb. A hook that returns false lets the verb go on to the invoker.
bool qzContextMenu::InvokeCommand(int offset)
{
    if (offset < 0 || offset >= platform::shell::kVerbCount) return false;
    const Verb verb = static_cast<Verb>(offset);
    if (hook_ && hook_(verb)) return true;
    return g_invoker ? g_invoker(verb, parent_, children_) : qzDefaultInvokeVerb(verb, parent_, children_);
}

// Runs a verb without building a menu. The first Destroy drops any hook, so the invoker or the
// default takes the verb; the last one leaves the object empty. A menu made earlier by Create is
// gone afterwards.
bool qzContextMenu::InvokeVerb(std::string_view verbName, const qzShellFolderPtr& folder, QWidget* owner,
                               const platform::shell::PCIDL* children, uint32_t count)
{
    Destroy();
    const auto verb = platform::shell::VerbFromName(verbName);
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
    openWith_.clear();
    hook_ = nullptr;
}

platform::shell::PIDL qzBrowseForFolder(QWidget* owner)
{
    const QString home = QFile::decodeName(QByteArray::fromStdString(platform::shell::HomeDir()));
    const auto chosen = platform::ui::PickFolder(owner, QStringLiteral(u"フォルダを選択してください"), home);
    if (!chosen) return nullptr;
    // Null also comes back when the chosen path yields no id list, not just on cancel.
    const auto list = platform::shell::ListFromPath(*chosen);
    return list ? platform::shell::AllocList(*list) : nullptr;
}

}  // namespace libqz
