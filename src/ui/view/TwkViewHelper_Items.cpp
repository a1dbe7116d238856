/*
 * Creates, deletes and renames items for the view, asking the user before the folder is changed.
 * The public methods settle on a target folder, hold a reference to it while the modal prompts
 * run, and then call the folder, which answers through an HRESULT. DeleteItems works on the
 * current selection and may hand the work to a file operation job instead. Two dialog slots for
 * bulk work share a mutex: bulk creation falls back to a built-in dialog, while bulk renaming
 * needs an installed one.
 */
#include "ui/view/TwkViewHelper.h"

#include <QWidget>

#include <mutex>

#include "folder/fs/TwkFsFolder.h"
#include "ui/job/TwkCreateItemDlg.h"
#include "ui/job/TwkFileOperationLaunch.h"
#include "libqz/qzFormat.h"
#include "libqz/qzRefPtr.h"
#include "platform/text/qstring.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/wnd.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/base/TwkUtil_Convert.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

namespace {

constexpr char16_t kInvalidName[] =
    u"この名前は使えません。\n空の名前、「/」を含む名前、「.」と「..」は付けられません。";

std::mutex g_itemDialogLock;
TwkViewHelper::CreateItemsDialog g_createItemsDialog;
TwkViewHelper::RenameItemsDialog g_renameItemsDialog;

// The dialog the program installed, or empty (logged: the command then does nothing).
template <class Dialog>
Dialog Installed(const Dialog& slot, const char16_t* command)
{
    // The caller gets a copy and the lock is gone before the dialog runs, so a dialog may itself
    // call a setter without a deadlock.
    Dialog dialog;
    {
        std::lock_guard guard(g_itemDialogLock);
        dialog = slot;
    }
    if (!dialog) LogMsg(u"error:TwkViewHelper.%s: no dialog installed.", command);
    return dialog;
}

// Null when the view is not a widget; the prompts then get no owner.
QWidget* OwnerOf(platform::Wnd* view) { return dynamic_cast<QWidget*>(view); }

std::optional<std::u16string> AskName(QWidget* owner, const std::u16string& prompt, const std::u16string& text)
{
    const std::optional<QString> typed = platform::ui::AskText(owner, platform::ToQString(prompt), platform::ToQString(prompt), platform::ToQString(text));
    // No value means the user cancelled, which ends the callers' loops. An empty text is still a
    // value and is left to the name check.
    if (!typed) return std::nullopt;
    return platform::FromQString(*typed);
}

int Ask(QWidget* owner, const std::u16string& text, UINT style)
{
    return platform::ui::ShowMessageBox(owner, platform::ToQString(text), QStringLiteral("確認"), style);
}

void ReportError(QWidget* owner, const std::u16string& text)
{
    LogMsg(u"error:ErrMsg: %s", text);
    platform::ui::ShowMessageBox(owner, platform::ToQString(text), QStringLiteral("エラー"), MB_OK | MB_ICONERROR);
}

// The name the item holds, else asked at once.
std::u16string ItemText(TwkXItem* item, const char16_t* name)
{
    libqz::qzValue held;
    if (item->GetInfo(name, held) && held.GetKind() == libqz::qzValue::kWideString) return std::u16string(held.WideStringView());
    return util::QueryInfoString(item, name);
}

// Every occurrence of what, left to right, replaced; the replacement is not searched again.
std::u16string ReplaceAll(const std::u16string& text, std::u16string_view what, std::u16string_view with)
{
    std::u16string out;
    size_t from = 0;
    // Searching resumes behind each match, so what must not be empty or the loop would stand
    // still. Example: in "x$$$y" with "$$" replaced by "$", the match at 1 moves from to 3, the
    // rest "$y" is copied as it is, and the result is "x$$y".
    for (size_t at; (at = text.find(what, from)) != std::u16string::npos; from = at + what.size()) {
        out.append(text, from, at - from);
        out.append(with);
    }
    out.append(text, from, std::u16string::npos);
    return out;
}

// The delete job serves the folders whose items are local files in a folder of the file system; a
// place without a path (the Trash, whose items take their information with them) deletes itself.
bool DeletesThroughJob(TwkXFolder* folder)
{
    libqz::qzValue value;
    if (!folder->GetInfo(u"Address", value) || value.GetKind() != libqz::qzValue::kWideString) return false;
    if (!util::IsShellNamespaceAddress(value.WideStringView())) return false;
    libqz::qzValue path;
    // Only whether the folder answers counts; the value itself is not read.
    return folder->GetInfo(u"NameForParse", path);
}

// One new file or folder by name, asked again while the name exists or is refused.
void CreateOne(QWidget* owner, TwkXFolder* folder, bool isFolder)
{
    const std::u16string prompt = isFolder ? u"新規フォルダの名前を入力してください" : u"新規ファイルの名前を入力してください";
    std::u16string text;
    for (;;) {
        const std::optional<std::u16string> name = AskName(owner, prompt, text);
        if (!name) return;
        // The text typed last becomes the preset of the next prompt, so the user can correct a
        // refused name instead of typing it again.
        text = *name;
        if (!TwkFsFolder::IsValidEntryName(text)) {
            ReportError(owner, kInvalidName);
            continue;
        }
        TwkCreateItemArgs args;
        args.flags = isFolder ? TwkCreateItemArgs::kDirectory : 0;
        HRESULT result = S_OK;
        folder->CreateItem(result, text, args);
        if (SUCCEEDED(result)) return;
        // Only a name that is taken leads to another round; any other failure is reported and ends
        // the command.
        if (result != TWK_E_EXISTS) {
            ReportError(owner, isFolder ? u"フォルダの作成に失敗" : u"ファイルの作成に失敗");
            return;
        }
        // OK or Cancel, the name is asked again.
        Ask(owner, isFolder ? u"同名のフォルダが存在します。" : u"同名のファイルが存在します。", MB_OKCANCEL | MB_ICONWARNING);
    }
}

// The question, then the mode when it is asked: the mode chosen, or none when the user declined.
std::optional<uint32_t> ConfirmDelete(QWidget* owner, const std::u16string& question, bool recycle, bool askMode)
{
    // The result is optional because 0 is a real mode, the one for a delete without recycling.
    // Callers must test whether there is a value, not whether it is zero.
    if (Ask(owner, question, MB_YESNO | MB_ICONQUESTION) != IDYES) return std::nullopt;
    // With askMode the chosen mode comes from the dialog alone and recycle has no say in it.
    if (askMode) return TwkViewHelper::AskDeleteMode(owner);
    return recycle ? TWK_DELETE_RECYCLE : 0u;
}

void DeleteEach(TwkXFolder* folder, const std::vector<uint32_t>& ids, uint32_t mode)
{
    // The ids are handled independently: a result that failed does not keep the later ones from
    // being tried.
    for (uint32_t id : ids) {
        HRESULT result = S_OK;
        folder->DeleteItem(result, id, mode);
    }
}

}  // namespace

// An empty function is allowed: CreateItems then asks with AskCreateItems.
void TwkViewHelper::SetCreateItemsDialog(CreateItemsDialog dialog)
{
    std::lock_guard guard(g_itemDialogLock);
    g_createItemsDialog = std::move(dialog);
}

// No built-in dialog stands behind this slot: while it is empty, RenameItems logs an error and
// does nothing.
void TwkViewHelper::SetRenameItemsDialog(RenameItemsDialog dialog)
{
    std::lock_guard guard(g_itemDialogLock);
    g_renameItemsDialog = std::move(dialog);
}

void TwkViewHelper::CreateFileItem(TwkXFolder* folder)
{
    libqz::qzRefPtr<TwkXFolder> target = OperationFolder(folder);
    if (target) CreateOne(OwnerOf(view), target.get(), false);
}

void TwkViewHelper::CreateFolderItem(TwkXFolder* folder)
{
    libqz::qzRefPtr<TwkXFolder> target = OperationFolder(folder);
    if (target) CreateOne(OwnerOf(view), target.get(), true);
}

// Makes one item or a whole series from a single set of options. Items made before a failure stay;
// nothing is rolled back.
void TwkViewHelper::CreateItems(TwkXFolder* folder, bool folders)
{
    libqz::qzRefPtr<TwkXFolder> target = OperationFolder(folder);
    if (!target) return;
    QWidget* owner = OwnerOf(view);
    CreateItemsDialog dialog;
    {
        std::lock_guard guard(g_itemDialogLock);
        // Copied under the lock and called outside it, since the dialog can stay open for long.
        dialog = g_createItemsDialog;
    }
    const std::optional<CreateItemsOptions> chosen = dialog ? dialog(owner, folders) : AskCreateItems(owner, folders);
    if (!chosen) return;
    const CreateItemsOptions& o = *chosen;
    const std::u16string failed = folders ? u"フォルダの作成に失敗しました。" : u"ファイルの作成に失敗しました。";

    // One set of arguments serves every item of the run. The branches exclude each other: folders
    // take neither template nor size, and a template wins over a size.
    TwkCreateItemArgs args;
    if (folders) {
        args.flags = TwkCreateItemArgs::kDirectory;
    } else if (o.copyTemplate) {
        args.flags = TwkCreateItemArgs::kCopyTemplate;
        args.templatePath = o.templatePath;
    } else if (o.sized) {
        uint64_t size = 0;
        // The product is checked because a wrapped size would quietly create a much smaller file.
        // Example: 5 times 1073741824 is 5368709120, which splits into sizeHigh 1 and sizeLow
        // 1073741824.
        if (__builtin_mul_overflow(o.sizeValue, o.unitFactor, &size)) {
            ReportError(owner, failed);
            return;
        }
        args.sizeLow = static_cast<uint32_t>(size);
        args.sizeHigh = static_cast<uint32_t>(size >> 32);
        args.fillByte = o.fillByte;
        // Random filling wins over a fill byte, and a fill byte of 0 sets no flag, so at most one
        // of the two flags is set.
        if (!o.randomFill && o.fillByte != 0) args.flags |= TwkCreateItemArgs::kFillByte;
        if (o.randomFill) args.flags |= TwkCreateItemArgs::kFillRandom;
    }

    if (!o.several) {
        // Checked before the folder is asked, so a refused name gets its own message and not the
        // general failure text.
        if (!TwkFsFolder::IsValidEntryName(o.name)) {
            ReportError(owner, kInvalidName);
            return;
        }
        HRESULT result = S_OK;
        target->CreateItem(result, o.name, args);
        if (result == TWK_E_EXISTS) ReportError(owner, folders ? u"同名のフォルダが存在します" : u"同名のファイルが存在します");
        else if (FAILED(result)) ReportError(owner, failed);
        return;
    }

    // A random text from no characters never ends: refused before anything is made.
    if (o.random && (o.length <= 0 || !(o.digits || o.lower || o.upper))) {
        ReportError(owner, u"ランダムな名前に使う文字の種類と長さを指定してください。");
        return;
    }
    int64_t counter = o.start;
    // Counts random names in a row that were already taken; a success sets it back to zero.
    int tries = 0;
    // made counts the numbers used up, not only the items created, because a taken number is
    // counted as well. A count of 0 makes nothing.
    for (uint32_t made = 0; made < o.count;) {
        std::u16string number;
        if (o.random) {
            number = util::RandomText(o.length, o.digits, o.lower, o.upper);
        } else {
            const std::u16string digits = libqz::qzFormat(u"%lld", static_cast<long long>(counter));
            // Pads on the left up to the length; longer numbers are not cut, and a negative length
            // counts as 0. Example: start 8, step 2, count 3, length 3 and pad "0" give 008, 010
            // and 012.
            for (size_t n = digits.size(); n < static_cast<size_t>(std::max(o.length, 0)); ++n) number += o.pad;
            number += digits;
            // Advanced before the item is created, so a number that turns out to be taken is not
            // tried again.
            counter += o.step;
        }
        // The number goes in first, then each double dollar sign becomes a single one. Example:
        // "$Name$$x" with the number 007 becomes "007$$x" and then "007$x". A template may hold
        // $Name several times; each place gets the same number.
        const std::u16string name = ReplaceAll(ReplaceAll(o.nameTemplate, u"$Name", number), u"$$", u"$");
        // Checked for each name, because the finished text is known only after the number is in
        // place.
        if (!TwkFsFolder::IsValidEntryName(name)) {
            ReportError(owner, kInvalidName);
            return;
        }
        HRESULT result = S_OK;
        target->CreateItem(result, name, args);
        if (SUCCEEDED(result)) {
            ++made;
            tries = 0;
        } else if (result == TWK_E_EXISTS && !o.random) {
            ++made;  // that number is skipped
        } else if (result == TWK_E_EXISTS && ++tries < kRandomNameTries) {
            // The limit makes the loop end when random names keep colliding, as with a template
            // that has no $Name in it. Collision number kRandomNameTries in a row falls through to
            // the error.
            continue;  // another random text
        } else {
            ReportError(owner, failed);
            return;
        }
    }
}

// Names the item only when there is exactly one and its display name can be had. Otherwise, also
// with a null folder, the text gives the number of items, so a single item without a name is asked
// about as 1 item.
std::u16string TwkViewHelper::DeleteQuestion(const std::vector<uint32_t>& ids, TwkXFolder* folder, bool recycle)
{
    const char16_t* named = recycle ? u"%s\nをゴミ箱に移動します。よろしいですか？" : u"%s\nを削除します。よろしいですか？";
    const char16_t* counted =
        recycle ? u"%u 個のアイテムをゴミ箱に移動します。よろしいですか？" : u"%u 個のアイテムを削除します。よろしいですか？";
    if (ids.size() == 1) {
        std::u16string name;
        if (auto item = libqz::qzAdopt(folder ? folder->GetItemById(ids.front()) : nullptr))
            name = ItemText(item.get(), u"File.DisplayName");
        if (!name.empty()) return libqz::qzFormat(named, name);
    }
    return libqz::qzFormat(counted, static_cast<uint32_t>(ids.size()));
}

// No value means cancelled. A mode of 0 would still be an answer, so the two are kept apart.
std::optional<uint32_t> TwkViewHelper::AskDeleteMode(QWidget* owner)
{
    TwkDeleteItemDlg dialog(owner);
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.mode;
}

std::optional<TwkViewHelper::CreateItemsOptions> TwkViewHelper::AskCreateItems(QWidget* owner, bool folders)
{
    TwkCreateItemDlg dialog(owner);
    dialog.createFolder = folders;
    if (dialog.DoModal() != IDOK) return std::nullopt;
    CreateItemsOptions o;
    o.name = dialog.name;
    o.several = dialog.multiple;
    // A negative count would turn into a huge unsigned number; it becomes 0, and the loop in
    // CreateItems then makes nothing.
    o.count = dialog.count > 0 ? static_cast<uint32_t>(dialog.count) : 0;
    o.nameTemplate = dialog.format;
    o.random = dialog.random;
    o.start = dialog.start;
    o.step = dialog.increment;
    o.length = dialog.length;
    o.pad = dialog.pad;
    o.digits = dialog.useDigits;
    o.lower = dialog.useLower;
    o.upper = dialog.useUpper;
    // For folders the template and size options keep their defaults; CreateItems does not look at
    // them in that case.
    if (!folders) {
        o.copyTemplate = dialog.copy;
        o.templatePath = dialog.copySource;
        o.sized = dialog.setSize;
        o.sizeValue = dialog.size;
        // A factor of 1 makes the product in CreateItems equal to the dialog's size. An installed
        // dialog may return a size in larger units with a matching factor.
        o.unitFactor = 1;
        o.fillByte = dialog.fillByte;
        o.randomFill = dialog.fillRandom;
    }
    return o;
}

// Returns false when nothing is selected, there is no folder, the user declines or the job does
// not start.
bool TwkViewHelper::DeleteItems(bool recycle, bool askMode)
{
    std::vector<uint32_t> ids;
    std::vector<std::u16string> addresses;
    // Ids and addresses are both read before the question appears, so the items deleted are those
    // selected at that moment, even if the selection changes while the dialog is open. The job
    // needs the addresses, the direct way the ids.
    GetSelectedIds(ids);
    GetSelectedAddresses(addresses);
    if (addresses.empty()) return false;
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) return false;
    QWidget* owner = OwnerOf(view);
    // The delete command asks in delete words even when it moves to the Trash; only the views'
    // own recycle (RecycleItemsNow) names the Trash.
    const std::optional<uint32_t> mode = ConfirmDelete(owner, DeleteQuestion(ids, folder.get(), false), recycle, askMode);
    if (!mode) return false;
    // The mode already holds the user's answer, so both ways carry out the same choice: the job
    // gets it in its request, the folder with each id.
    if (DeletesThroughJob(folder.get())) {
        TwkFileOperationRequest request;
        request.kind = TwkFileOperationKind::Delete;
        request.sources = addresses;
        request.deleteMode = *mode;
        // A job that could not start deleted nothing: not reported as started.
        return LaunchFileOperation(request, owner);
    }
    DeleteEach(folder.get(), ids, *mode);
    return true;
}

namespace {

// Asks, then deletes each id through the folder with the mode; erase asks the mode first.
void DeleteNow(QWidget* owner, const std::vector<uint32_t>& ids, TwkXFolder* folder, bool recycle, bool erase)
{
    // Nothing is asked when there is nothing to delete. Unlike DeleteItems, this way does not use
    // the job: the folder deletes the items before the call returns.
    if (ids.empty() || !folder) return;
    const std::optional<uint32_t> mode =
        ConfirmDelete(owner, TwkViewHelper::DeleteQuestion(ids, folder, recycle), recycle, erase);
    if (mode) DeleteEach(folder, ids, *mode);
}

}  // namespace

// One yes or no question in delete words, then mode 0.
void TwkViewHelper::DeleteItemsNow(const std::vector<uint32_t>& ids, TwkXFolder* folder)
{
    libqz::qzRefPtr<TwkXFolder> target = OperationFolder(folder);
    DeleteNow(OwnerOf(view), ids, target.get(), false, false);
}

// Here recycle is true for the question as well, so its text names the Trash and the mode is
// TWK_DELETE_RECYCLE.
void TwkViewHelper::RecycleItemsNow(const std::vector<uint32_t>& ids, TwkXFolder* folder)
{
    libqz::qzRefPtr<TwkXFolder> target = OperationFolder(folder);
    DeleteNow(OwnerOf(view), ids, target.get(), true, false);
}

// Two steps: the question in delete words, then the mode dialog. Cancelling either one deletes
// nothing.
void TwkViewHelper::EraseItemsNow(const std::vector<uint32_t>& ids, TwkXFolder* folder)
{
    libqz::qzRefPtr<TwkXFolder> target = OperationFolder(folder);
    DeleteNow(OwnerOf(view), ids, target.get(), false, true);
}

// Renames only the first of the ids, however many are passed.
void TwkViewHelper::RenameItem(const std::vector<uint32_t>& ids, TwkXFolder* folder)
{
    libqz::qzRefPtr<TwkXFolder> target = OperationFolder(folder);
    if (!target || ids.empty()) return;
    auto item = libqz::qzAdopt(target->GetItemById(ids.front()));
    if (!item) return;
    const std::u16string current = ItemText(item.get(), u"File.Name");
    // Only the name is needed from here on, so the item is let go before the prompt opens and is
    // not held while the user types.
    item.Reset();
    // Without a known name there is neither a preset for the prompt nor anything to compare the
    // answer with.
    if (current.empty()) return;
    QWidget* owner = OwnerOf(view);
    std::u16string text = current;
    for (;;) {
        const std::optional<std::u16string> name = AskName(owner, u"名前の変更", text);
        // Cancel, or OK on the unchanged name: nothing to rename.
        if (!name || *name == current) return;
        text = *name;
        if (!TwkFsFolder::IsValidEntryName(text)) {
            ReportError(owner, kInvalidName);
            continue;
        }
        HRESULT result = S_OK;
        target->RenameItem(result, ids.front(), text);
        // Only a name that is taken brings the prompt back, with the typed text as its preset;
        // every other result ends the command.
        if (result != TWK_E_EXISTS) return;
        Ask(owner, u"同名のファイルが既に存在します。", MB_OKCANCEL | MB_ICONWARNING);
    }
}

void TwkViewHelper::RenameItems(const std::vector<uint32_t>& ids, TwkXFolder* folder)
{
    libqz::qzRefPtr<TwkXFolder> target = OperationFolder(folder);
    if (!target || ids.empty()) return;
    const RenameItemsDialog dialog = Installed(g_renameItemsDialog, u"RenameItems");
    if (!dialog) return;
    // The dialog does the whole renaming. Its folder pointer is held by target for the length of
    // the call, so a dialog that works on afterwards needs a reference of its own.
    dialog(OwnerOf(view), ids, target.get());
}

}  // namespace twk
