/*
 * Links the view helper to the file operation commands. The setters keep program-wide dialogs and
 * a launcher in slots behind one mutex. FileOperationContext copies those slots into a context and
 * adds callbacks that read the folder and selection only when they are called. Each command builds
 * a fresh context and hands it to a function that does the work and gives back its bool. The
 * callbacks capture the helper itself, so a context must not be used after its helper is gone.
 */
#include "ui/view/TwkViewHelper.h"

#include <QWidget>

#include <mutex>

#include "ui/job/TwkFileOperationLaunch.h"
#include "ui/job/TwkModifyAttribDlg.h"
#include "libqz/qzRefPtr.h"
#include "core/tab/CTwkDoc.h"
#include "platform/window/wnd.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

namespace {

// Held only while a slot is assigned or copied, never while a dialog runs, so a modal dialog
// cannot block a setter.
std::mutex g_dialogLock;
TwkViewHelper::AttributeDialog g_attributeDialog;
TwkViewHelper::PackDialog g_packDialog;
std::function<bool(const TwkFileOperationRequest&)> g_launcher;

}  // namespace

// An empty function brings back the built-in dialog. Contexts built earlier keep the copy they
// took.
void TwkViewHelper::SetAttributeDialog(AttributeDialog dialog)
{
    std::lock_guard guard(g_dialogLock);
    g_attributeDialog = std::move(dialog);
}

void TwkViewHelper::SetPackDialog(PackDialog dialog)
{
    std::lock_guard guard(g_dialogLock);
    g_packDialog = std::move(dialog);
}

// Unlike the two dialogs, the launcher gets no built-in replacement here: an empty one reaches
// context.launch as empty.
void TwkViewHelper::SetFileOperationLauncher(std::function<bool(const TwkFileOperationRequest&)> launcher)
{
    std::lock_guard guard(g_dialogLock);
    g_launcher = std::move(launcher);
}

TwkFileOperationContext TwkViewHelper::FileOperationContext()
{
    TwkFileOperationContext context;
    context.view = dynamic_cast<QWidget*>(view);
    context.currentFolder = [this] { return CurrentFolder(); };
    // ChooseTargetFolder returns a raw pointer that carries a reference; adopting it makes the
    // smart pointer responsible for the release.
    context.chooseTargetFolder = [this] { return libqz::qzAdopt(ChooseTargetFolder()); };
    context.selectedAddresses = [this] {
        std::vector<std::u16string> addresses;
        GetSelectedAddresses(addresses);
        return addresses;
    };
    // Gives nothing when no item is selected, the folder or item cannot be had, or the name is
    // empty. An empty address does not stop the pair from being returned.
    context.firstSelected = [this]() -> std::optional<std::pair<std::u16string, std::u16string>> {
        std::vector<uint32_t> ids;
        GetSelectedIds(ids);
        libqz::qzRefPtr<TwkXFolder> folder = ids.empty() ? nullptr : CurrentFolder();
        if (!folder) return std::nullopt;
        auto item = libqz::qzAdopt(folder->GetItemById(ids.front()));
        folder.Reset();
        if (!item) return std::nullopt;
        // The name the item holds, else asked at once; the address when the item answers it.
        std::u16string name;
        libqz::qzValue held;
        if (item->GetInfo(u"File.Name", held) && held.GetKind() == libqz::qzValue::kWideString)
            name.assign(held.WideStringView());
        else
            name = util::QueryInfoString(item.get(), u"File.Name");
        const bool named = !name.empty();
        const std::u16string address = util::QueryInfoString(item.get(), u"Private.Address");
        if (!named) return std::nullopt;
        return std::pair<std::u16string, std::u16string>{name, address};
    };
    {
        // The slots are copied, so the context goes on working with its own functions when a
        // setter replaces one later.
        std::lock_guard guard(g_dialogLock);
        context.attributeDialog = g_attributeDialog;
        context.packDialog = g_packDialog;
        context.launch = g_launcher;
    }
    // Without dialogs of the program's own choosing, the built-in ones ask.
    QWidget* owner = context.view;
    // The lambda captures the owner pointer and not the helper. Preset values go into the dialog
    // and are read back only after IDOK; every other answer gives no value, which keeps a cancel
    // apart from unchanged attributes.
    if (!context.attributeDialog)
        context.attributeDialog = [owner](const TwkFileOperationContext::Attributes& preset) -> std::optional<TwkFileOperationContext::Attributes> {
            TwkModifyAttribDlg dialog(owner);
            dialog.attributes = preset.values;
            dialog.mask = preset.mask;
            dialog.recurse = preset.recurse;
            if (dialog.DoModal() != IDOK) return std::nullopt;
            return TwkFileOperationContext::Attributes{dialog.attributes, dialog.mask, dialog.recurse};
        };
    if (!context.packDialog)
        context.packDialog = [owner](const TwkFileOperationContext::Pack& preset) -> std::optional<TwkFileOperationContext::Pack> {
            // The preset fills every field passed on here except the password, which travels only
            // outwards, from the dialog to the result.
            TwkPackDlg dialog(owner);
            dialog.archiveName = preset.archiveName;
            dialog.format = preset.format;
            dialog.level = preset.compression;
            dialog.separately = preset.perItem;
            if (dialog.DoModal() != IDOK) return std::nullopt;
            return TwkFileOperationContext::Pack{dialog.archiveName, dialog.format, dialog.level, dialog.separately, dialog.password};
        };
    return context;
}

bool TwkViewHelper::CopyItemsTo(TwkXFolder* target, const std::vector<std::u16string>& addresses)
{
    // The twk:: is needed: inside the member the plain name finds the member itself, which hides
    // the free function and does not take a context.
    return twk::CopyItemsTo(FileOperationContext(), target, addresses);
}

bool TwkViewHelper::MoveItemsTo(TwkXFolder* target, const std::vector<std::u16string>& addresses)
{
    return twk::MoveItemsTo(FileOperationContext(), target, addresses);
}

// The commands below hold no state between calls: a dialog or launcher installed since the last
// command takes effect with the next one.
bool TwkViewHelper::OnCopyTo() { return RunCopyToCommand(FileOperationContext()); }
bool TwkViewHelper::OnMoveTo() { return RunMoveToCommand(FileOperationContext()); }
bool TwkViewHelper::OnDuplicateItem() { return RunDuplicateCommand(FileOperationContext()); }
bool TwkViewHelper::OnModifyItemAttribute() { return RunModifyAttributesCommand(FileOperationContext()); }
bool TwkViewHelper::OnTouch() { return RunTouchCommand(FileOperationContext()); }
bool TwkViewHelper::OnPack() { return RunPackCommand(FileOperationContext()); }
bool TwkViewHelper::OnUnpack() { return RunUnpackCommand(FileOperationContext()); }
bool TwkViewHelper::OnUnpackTo() { return RunUnpackToCommand(FileOperationContext()); }

}  // namespace twk
