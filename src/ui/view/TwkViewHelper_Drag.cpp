// The view helper's drag and drop: what a drag offers, which effect a drag-over shows, and what a
// drop starts. A drop never moves files itself: it starts a file-operation job or shows the drop
// menu that does.
//
// The effect rests on the target's capabilities and flags, on where the dragged files come from
// (the drive table of the mounted volumes) and on the keys held; the pure parts are static so that
// they can be checked on their own.

#include "ui/view/TwkViewHelper.h"

#include <QAction>
#include <QCursor>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QWidget>

#include <mutex>

#include "ui/job/TwkFileOperationLaunch.h"
#include "libqz/qzRefPtr.h"
#include "core/tab/CTwkDoc.h"
#include "platform/clipboard/mime_data.h"
#include "platform/clipboard/transfer.h"
#include "platform/text/utf.h"
#include "platform/ui/shell_open.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/wnd.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Item.h"
#include "core/tasks/TwkTaskManager.h"

namespace twk {

namespace clip = platform::clipboard;
namespace sh = platform::shell;

namespace {

constexpr uint32_t kCopy = clip::kDropEffectCopy;
constexpr uint32_t kMove = clip::kDropEffectMove;
constexpr uint32_t kLink = clip::kDropEffectLink;

// Guards the source function below, which SetDriveTableSource replaces and DriveTable reads.
std::mutex g_driveLock;
std::function<std::vector<sh::Drive>()> g_driveSource;

std::vector<sh::Drive> DriveTable()
{
    std::function<std::vector<sh::Drive>()> source;
    {
        std::lock_guard guard(g_driveLock);
        // The function is copied under the lock and called after the lock is released. A slow
        // source therefore blocks nobody, and a source that itself calls SetDriveTableSource does
        // not deadlock.
        source = g_driveSource;
    }
    return source ? source() : sh::ListDrives();
}

// The drive whose mount point is the deepest one holding the path, or null.
const sh::Drive* DriveOf(const std::string& path, const std::vector<sh::Drive>& drives)
{
    // The result points into the given vector and is valid only as long as that vector is
    // unchanged.
    const sh::Drive* best = nullptr;
    for (const sh::Drive& drive : drives) {
        const std::string& mount = drive.mountPoint;
        // The character after the mount point must be a slash, so that only whole path parts
        // match. With mounts "/", "/mnt" and "/mnt/usb", the path "/mnt/usb/a" gives "/mnt/usb",
        // while "/mnt/usb2" gives "/mnt".
        const bool inside = mount == "/" || path == mount ||
                            (path.size() > mount.size() && path.compare(0, mount.size(), mount) == 0 && path[mount.size()] == '/');
        // The test for a leading slash keeps relative and empty paths from matching the root
        // mount, which otherwise holds everything. For an empty string path[0] is the terminating
        // null, so the read is defined.
        if (inside && path[0] == '/' && (!best || mount.size() > best->mountPoint.size())) best = &drive;
    }
    return best;
}

void LogFailure(int line) { LogMsg(u"error:file[%s] line[%d]", std::u16string(u"TwkViewHelper_Drag.cpp"), line); }

bool HasFileList(const QMimeData* data) { return data && clip::ReadTransferData(*data).hdrop.has_value(); }

// Whether the data of the drag now over a view carries files: read once at drag-enter rather than
// at every move (a drag of many files has a long list). One drag at a time, UI thread only.
struct DragData {
    // Serves as the identity of the drag: DragHasFiles compares the pointer and does not read
    // through it.
    const QMimeData* data = nullptr;
    bool hasFiles = false;
};
DragData g_dragData;

bool DragHasFiles(const QMimeData* data)
{
    // Normally OnDragEnter has filled the entry and the list is not parsed again. Null data, or
    // data other than what was entered, renews it here, so a move without a matching enter still
    // gets a right answer.
    if (!data || g_dragData.data != data) g_dragData = {data, HasFileList(data)};
    return g_dragData.hasFiles;
}

bool HasShellFormats(const QMimeData* data)
{
    if (!data) return false;
    const clip::TransferData transfer = clip::ReadTransferData(*data);
    // Drop items alone do not count. OnDrop uses this to decide whether the view's own items can
    // be duplicated on its background.
    return transfer.hdrop || transfer.idListArray;
}

// The local path of an "fs:" address, or empty.
std::string PathOfAddress(const std::u16string& address)
{
    std::u16string scheme;
    std::u16string path;
    std::u16string unused;
    util::SplitAddress3(address, scheme, path, unused);
    // Only the scheme "fs" with an absolute path passes: the path "/home/a.txt" is returned in
    // UTF-8, while another scheme or a relative path gives the empty string that StartWithFiles
    // takes as "no local file".
    return scheme == u"fs" && !path.empty() && path[0] == u'/' ? platform::Utf16ToUtf8(path) : std::string();
}

// Starts the program with the dropped files as its arguments, one argument per file and no shell,
// in the program's own folder (a program from elsewhere only after a question). Addresses without
// a local path are left out.
bool StartWithFiles(const std::u16string& programPath, const std::vector<std::u16string>& addresses, QWidget* owner)
{
    const std::string program = platform::Utf16ToUtf8(programPath);
    if (program.empty()) return false;
    std::vector<std::string> args;
    for (const std::u16string& address : addresses) {
        std::string path = PathOfAddress(address);
        if (path.empty()) {
            LogMsg(u"error:TwkViewHelper.DropOnItem: no local file for [%s].", address);
            continue;
        }
        args.push_back(std::move(path));
    }
    const size_t slash = program.rfind('/');
    // The folder is the part before the last slash: "/usr/bin/edit" gives "/usr/bin". For "/edit"
    // the slash is at 0, and one character is kept so that the folder is "/" and not empty. A name
    // without a slash gives no folder.
    const std::string folder = slash == std::string::npos ? std::string() : program.substr(0, slash == 0 ? 1 : slash);
    return sh::StartProgram(program, args, folder, owner);
}

}  // namespace

// Ctrl is tested before Alt, so Ctrl decides when both are held. Shift has no effect here; OnDrop
// reads it and shows the menu.
uint32_t TwkViewHelper::EffectTriple::Pick(uint32_t keyState) const
{
    if (keyState & kKeyCtrl) return ctrl;
    if (keyState & kKeyAlt) return alt;
    return plain;
}

void TwkViewHelper::SetDriveTableSource(std::function<std::vector<sh::Drive>()> source)
{
    std::lock_guard guard(g_driveLock);
    // An empty function brings back the system's own drive list, as DriveTable falls back to it.
    g_driveSource = std::move(source);
}

// One file stands for the whole drag: the first path on a known volume decides, and the rest are
// not looked at. A file on a removable drive dropped on a folder of another volume sets the
// removable flag and forbids links, while the same-root flag is not set.
TwkViewHelper::DragSources TwkViewHelper::AnalyseDragSources(const std::vector<std::u16string>& paths,
                                                             const std::u16string& targetPath,
                                                             const std::vector<sh::Drive>& drives)
{
    DragSources sources;
    const sh::Drive* target = DriveOf(platform::Utf16ToUtf8(targetPath), drives);
    for (const std::u16string& wide : paths) {
        const sh::Drive* drive = DriveOf(platform::Utf16ToUtf8(wide), drives);
        if (!drive) continue;  // not on any volume we know: the next file decides
        // Volumes are compared by mount point. A target on no known volume never counts as the
        // same root.
        if (target && drive->mountPoint == target->mountPoint) sources.sameRoot = true;
        switch (drive->type) {
        // Remote drives share the removable flag, which makes copying the default, but unlike
        // removable media they keep links allowed.
        case sh::DRIVE_REMOTE:
            sources.sourceOnRemovable = true;
            break;
        case sh::DRIVE_REMOVABLE:
        case sh::DRIVE_RAMDISK:
            sources.linkAllowed = false;
            sources.sourceOnRemovable = true;
            break;
        case sh::DRIVE_CDROM:
            sources.sourceOnCdRom = true;
            sources.linkAllowed = false;
            break;
        default:
            break;
        }
        // Ends the loop over the paths after the first file that was classified. The breaks above
        // leave only the switch.
        break;
    }
    return sources;
}

// Chooses what the plain, Ctrl and Alt drops do. On the same fixed volume a plain drop moves and
// Ctrl copies; from another volume or a removable source these two change places; from a CD-ROM
// everything copies. A caller passes 0 for an effect the target cannot take, and the slot that
// would have held it then yields 0.
TwkViewHelper::EffectTriple TwkViewHelper::FolderEffects(uint32_t copy, uint32_t move, uint32_t link,
                                                         const DragSources& sources)
{
    EffectTriple triple{move, copy, link};
    if (sources.sourceOnCdRom)
        triple = {copy, copy, copy};
    else if (sources.sourceOnRemovable || !sources.sameRoot)
        triple = {copy, move, link};
    // Comes last because Alt has to take over the final plain effect. For a removable source that
    // is a copy, so the triple becomes copy, move, copy.
    if (!sources.linkAllowed) triple.alt = triple.plain;
    return triple;
}

// Builds the union over the items: an effect is offered as soon as one of them supports it. Ids
// whose item no longer exists are passed over, and without a folder the answer is 0.
uint32_t TwkViewHelper::GetAllowedEffects(const std::vector<uint32_t>& ids)
{
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) return 0;
    uint32_t effects = 0;
    for (uint32_t id : ids) {
        auto item = libqz::qzAdopt(folder->GetItemById(id));
        if (!item) continue;
        if (util::QueryInfoBool(item.get(), u"Private.CanCopy")) effects |= kCopy;
        if (util::QueryInfoBool(item.get(), u"Private.CanMove")) effects |= kMove;
        if (util::QueryInfoBool(item.get(), u"Private.CanLink")) effects |= kLink;
    }
    return effects;
}

// Offers each block that can be made for the selection and gives up only when there is none. The
// answer is the effect the drag ended with, or 0 when nothing was dropped.
uint32_t TwkViewHelper::StartDrag(const std::vector<uint32_t>& ids, uint32_t allowedEffects)
{
    clip::TransferData transfer;
    transfer.hdrop = MakeHDrop(ids);
    transfer.idListArray = MakeShellIdListArray(ids);
    transfer.dropItems = MakeDropItems(ids);
    if (!transfer.hdrop && !transfer.idListArray && !transfer.dropItems) return 0;
    auto* data = new QMimeData;
    clip::WriteTransferData(transfer, *data);
    QDrag drag(dynamic_cast<QWidget*>(view));
    // QDrag takes ownership of the data, so it is not deleted here.
    drag.setMimeData(data);
    // The effect bits are cast straight to Qt's drop actions, and the result is cast back at the
    // end. This works only while they have Qt's values, with copy 1, move 2 and link 4.
    const auto supported = Qt::DropActions(static_cast<int>(allowedEffects & (kCopy | kMove | kLink)));
    const Qt::DropAction preferred = (allowedEffects & kMove) ? Qt::MoveAction : Qt::CopyAction;
    const Qt::DropAction result = platform::ui::RunDrag(drag, supported, preferred);
    return static_cast<uint32_t>(result) & (kCopy | kMove | kLink);
}

// Resets the drag state and works out once where the files come from, for use at every later move.
// The answer is 0 in every case, since the effect is decided in OnDragOver. The resets come before
// the early returns, so a drag without files inherits nothing from the one before.
uint32_t TwkViewHelper::OnDragEnter(const QMimeData* data)
{
    dropIndex = -1;
    dropOnFolder = 0;
    dragEntered = 1;
    lastScrollTime = 0;
    sourceOnCdRom = 0;
    sourceOnRemovable = 0;
    linkAllowed = 1;
    sameRoot = 0;
    // Set even for null data, so that an entry of an earlier drag cannot be matched later.
    g_dragData = {data, false};
    if (!data) return 0;
    // Read once: a drag of many files has a long list to parse.
    const clip::TransferData transfer = clip::ReadTransferData(*data);
    g_dragData.hasFiles = transfer.hdrop.has_value();
    std::vector<std::u16string> paths;
    if (!transfer.hdrop || !clip::ReadHDropBlock(*transfer.hdrop, paths)) return 0;
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    const std::u16string target = folder ? util::GetPropertyString(folder.get(), u"NameForParse") : std::u16string();
    // A folder without a parse name has no volume to compare with. The defaults set above then
    // stay: not the same root and links allowed, which makes a plain drop copy.
    if (target.empty()) return 0;
    const DragSources sources = AnalyseDragSources(paths, target, DriveTable());
    sameRoot = sources.sameRoot;
    sourceOnRemovable = sources.sourceOnRemovable;
    sourceOnCdRom = sources.sourceOnCdRom;
    linkAllowed = sources.linkAllowed;
    return 0;
}

// Works out the target anew at each move and compares it with the one before, so redraws are
// raised only when something changed. Going from item 3 to item 5 raises an item redraw for 3 and
// then a general drop redraw, while moving within item 5 raises neither.
uint32_t TwkViewHelper::OnDragOver(const QMimeData* data, uint32_t keyState, const QPoint& point)
{
    const int32_t previousIndex = dropIndex;
    const uint32_t previousOnFolder = dropOnFolder;
    dropIndex = -1;
    dropOnFolder = 0;
    uint32_t effect = 0;
    if (DragHasFiles(data)) {
        // A right-button drag is not tested against the items and always aims at the folder as a
        // whole. OnDrop answers it with the menu.
        if (rightDrag) {
            effect = DragOverFolder(keyState);
        } else {
            hitX = point.x();
            hitY = point.y();
            // The handler of the hit test reports through this field, which is read right after
            // the event. Setting it to -1 first means that a handler that finds nothing leaves the
            // folder as the target.
            hitIndex = -1;
            Raise(cEventViewHelperHitTest);
            effect = hitIndex >= 0 ? DragOverItem(hitIndex, keyState) : DragOverFolder(keyState);
        }
    }
    if (dropIndex != previousIndex) {
        if (previousIndex != -1) Raise(cEventViewHelperDropItemRedraw, reinterpret_cast<void*>(static_cast<intptr_t>(previousIndex)));
        if (dropIndex != -1) Raise(cEventViewHelperDropRedraw);
    }
    if (dropOnFolder != previousOnFolder) Raise(cEventViewHelperDropRedraw);
    return effect;
}

// The effect for the view's background. The folder's capabilities limit the single effects, and
// its own item then has the last word: one that accepts no drops clears them, and one that only
// takes moves puts the move into all three slots.
uint32_t TwkViewHelper::DragOverFolder(uint32_t keyState)
{
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) {
        LogFailure(__LINE__);
        return 0;
    }
    dropOnFolder = 1;
    const DragSources sources{sameRoot != 0, sourceOnRemovable != 0, sourceOnCdRom != 0, linkAllowed != 0};
    // Kept in its own variable because the move-only case below uses it again. If the folder
    // cannot be moved to, that case offers nothing either.
    const uint32_t move = util::GetPropertyBool(folder.get(), u"CanMoveTo") ? kMove : 0;
    EffectTriple triple = FolderEffects(util::GetPropertyBool(folder.get(), u"CanCopyTo") ? kCopy : 0, move,
                                        util::GetPropertyBool(folder.get(), u"CanCreateItem") ? kLink : 0, sources);
    auto own = libqz::qzAdopt(folder->GetFolderItem());
    folder.Reset();
    if (!own) {
        LogFailure(__LINE__);
        return 0;
    }
    if (!util::QueryInfoBool(own.get(), u"Private.DropAcceptable"))
        triple = {};
    else if (util::QueryInfoBool(own.get(), u"Private.DropMoveOnly"))
        triple = {move, move, move};
    return triple.Pick(keyState);
}

uint32_t TwkViewHelper::DragOverItem(int32_t position, uint32_t keyState)
{
    const DragSources sources{sameRoot != 0, sourceOnRemovable != 0, sourceOnCdRom != 0, linkAllowed != 0};
    // Starts from all three effects without asking what the item can take. DropOnItem checks the
    // target's capabilities when the drop comes.
    EffectTriple triple = FolderEffects(kCopy, kMove, kLink, sources);
    // An item cannot be dropped on itself or on the items dragged with it.
    queryIndex = position;
    queryIndexSelected = 0;
    Raise(cEventViewHelperQuerySelected);
    // Returns before the drop index is set, so OnDragOver sees no target item and none is marked.
    // A selected item stays a valid target when the drag comes from elsewhere.
    if (ownDrag && queryIndexSelected) return 0;

    dropIndex = position;
    // dropItemId is read only after this event has been raised, here and in DropOnItem. Keep that
    // order.
    Raise(cEventViewHelperDropHighlight);
    libqz::qzRefPtr<TwkXItem> item;
    if (libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder()) item.Reset(folder->GetItemById(dropItemId));
    if (!item) {
        LogFailure(__LINE__);
        return triple.Pick(keyState);
    }
    // The rules below run from weak to strong, and a later one overwrites an earlier one. For a
    // copy-first item a plain drop copies, but when the drag comes from this view the plain drop
    // is set back to a move. Move-only is tested last and beats them all.
    if (util::QueryInfoBool(item.get(), u"Private.DropCopyFirst")) {
        triple.plain = kCopy;
        triple.ctrl = kMove;
    }
    if (!util::QueryInfoBool(item.get(), u"Private.DropAcceptable")) return 0;
    if (util::QueryInfoBool(item.get(), u"Private.Executable")) {
        triple = {kMove, kMove, kMove};
    } else if (ownDrag) {
        triple.plain = kMove;
        triple.ctrl = kCopy;
    }
    if (util::QueryInfoBool(item.get(), u"Private.DropMoveOnly")) triple = {kMove, kMove, kMove};
    return triple.Pick(keyState);
}

// The old target is noted and the fields are cleared before any event is raised, so handlers that
// redraw find the state without a target. The cached data pointer is dropped as well, since a
// later drag's data could get the same address.
void TwkViewHelper::ResetDropTarget()
{
    const bool wasFolder = dropOnFolder != 0;
    const int32_t wasIndex = dropIndex;
    dragEntered = 0;
    dropIndex = -1;
    dropOnFolder = 0;
    g_dragData = {};
    if (wasFolder)
        Raise(cEventViewHelperDropRedraw, nullptr);
    else if (wasIndex != -1)
        Raise(cEventViewHelperDropItemRedraw, reinterpret_cast<void*>(static_cast<intptr_t>(wasIndex)));
}

// Shift or a right-button drag leads to the menu whatever lies under the pointer. Otherwise an
// item under the pointer takes the drop, the view's own items copied onto the background are
// duplicated, and everything else gets the menu. False does not mean that nothing was started:
// DropOnItem answers false even after it has launched a job.
bool TwkViewHelper::OnDrop(const QMimeData* data, uint32_t effect, const QPoint& point, uint32_t keyState)
{
    (void)point;
    if (keyState & kKeyAlt) swallowAltUp = 1;
    bool result = false;
    if ((keyState & kKeyShift) || rightDrag) {
        result = DropMenu(data);
    } else if (effect == kCopy && ownDrag) {
        if (dropIndex >= 0) {
            result = DropOnItem(data, effect);
        } else if (HasShellFormats(data)) {
            // The view's own items copied onto its own background: duplicates with new names, made
            // directly (the clipboard keeps what the user put there), and no menu after it.
            std::vector<std::u16string> addresses;
            libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
            if (folder && GetDataObjectAddresses(data, addresses)) {
                TwkFileOperationRequest request;
                request.kind = TwkFileOperationKind::Copy;
                request.target = folder.get();
                request.sources = std::move(addresses);
                request.conflictMode = TWK_CONFLICT_RENAME;
                result = LaunchRequest(request);
            }
        }
    } else if (dropIndex >= 0) {
        result = DropOnItem(data, effect);
    } else {
        result = DropMenu(data);
    }
    // Must come after the branches above, which still need the drop index to tell an item from the
    // background.
    ResetDropTarget();
    return result;
}

// Lets the user choose the operation and launches it on the current folder. True means that the
// menu was shown, even if it was cancelled; only a missing folder or folder item gives false.
bool TwkViewHelper::DropMenu(const QMimeData* data)
{
    QWidget* owner = dynamic_cast<QWidget*>(view);
    QMenu menu(owner);
    const std::pair<int, const char16_t*> entries[] = {
        {kDropMenuCopy, u"ここにコピー"}, {kDropMenuMove, u"ここに移動"}, {kDropMenuLink, u"ここにショートカット作成"}};
    for (const auto& [command, text] : entries) menu.addAction(QString::fromStdU16String(text))->setData(command);

    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) {
        LogFailure(__LINE__);
        return false;
    }
    {
        auto own = libqz::qzAdopt(folder->GetFolderItem());
        if (!own) {
            LogFailure(__LINE__);
            return false;
        }
        // A folder that accepts no drops still shows the menu, but with all entries disabled.
        if (!util::QueryInfoBool(own.get(), u"Private.DropAcceptable"))
            for (QAction* action : menu.actions()) action->setEnabled(false);
    }

    QAction* chosen = platform::ui::RunMenu(menu, QCursor::pos());
    const int command = chosen && chosen->isEnabled() ? chosen->data().toInt() : 0;
    // A cancelled menu gives 0, which has to lie below the first command. The range test also
    // relies on the move command lying between the other two, and it lets the selection below take
    // the link as the remaining case.
    if (command >= kDropMenuCopy && command <= kDropMenuLink) {
        std::vector<std::u16string> addresses;
        if (GetDataObjectAddresses(data, addresses)) {
            TwkFileOperationRequest request;
            request.kind = command == kDropMenuCopy   ? TwkFileOperationKind::Copy
                           : command == kDropMenuMove ? TwkFileOperationKind::Move
                                                      : TwkFileOperationKind::CreateLink;
            request.target = folder.get();
            request.sources = std::move(addresses);
            LaunchRequest(request);
        }
        dropIndex = -1;
    }
    return true;
}

// Handles a drop on a single item in two ways: an executable is started with the dropped files,
// and any other item is opened as a folder that becomes the target of a copy, move or link.
bool TwkViewHelper::DropOnItem(const QMimeData* data, uint32_t effect)
{
    Raise(cEventViewHelperDropHighlight);
    libqz::qzRefPtr<TwkXFolder> current = CurrentFolder();
    auto item = libqz::qzAdopt(current ? current->GetItemById(dropItemId) : nullptr);
    if (!item) {
        LogFailure(__LINE__);
        return false;
    }
    if (util::QueryInfoBool(item.get(), u"Private.Executable")) {
        std::vector<std::u16string> addresses;
        if (GetDataObjectAddresses(data, addresses)) {
            TwkFileOperationRequest request;
            request.kind = TwkFileOperationKind::Launch;
            request.target = current.get();
            // For a launch the program travels as the source address and the dropped files as the
            // sources. The target is the folder the program is shown in.
            request.sourceAddress = util::QueryInfoString(item.get(), u"Private.Address");
            request.sources = std::move(addresses);
            // The launch job (the files inside dropped folders, each one argument, with its progress
            // window); without a task manager to run it, the program starts here with the items.
            TwkTaskManager* manager = CoreTaskManager();
            if (FileOperationContext().launch || (manager && manager->IsStarted()))
                LaunchRequest(request);
            else
                StartWithFiles(util::QueryInfoString(item.get(), u"Private.LocalName"), request.sources,
                               dynamic_cast<QWidget*>(view));
        }
        return false;
    }

    const std::u16string address = util::QueryInfoString(item.get(), u"Private.Address");
    if (address.empty()) {
        LogFailure(__LINE__);
        return false;
    }
    item.Reset();
    current.Reset();
    libqz::qzRefPtr<TwkXFolder> target = CreateFolderForAddress(address);
    if (!target) {
        LogFailure(__LINE__);
        return false;
    }
    TwkFileOperationRequest request;
    request.target = target.get();
    // Stays false when the effect is 0, is a mix of several bits, or is one the target folder
    // cannot take. In those cases the drag data is not even read, because the test below stops at
    // this flag.
    bool wanted = false;
    if (effect == kCopy && util::GetPropertyBool(target.get(), u"CanCopyTo")) {
        request.kind = TwkFileOperationKind::Copy;
        wanted = true;
    } else if (effect == kMove && util::GetPropertyBool(target.get(), u"CanMoveTo")) {
        request.kind = TwkFileOperationKind::Move;
        wanted = true;
    } else if (effect == kLink && util::GetPropertyBool(target.get(), u"CanCreateItem")) {
        request.kind = TwkFileOperationKind::CreateLink;
        wanted = true;
    }
    if (wanted && GetDataObjectAddresses(data, request.sources)) LaunchRequest(request);
    return false;
}

}  // namespace twk
