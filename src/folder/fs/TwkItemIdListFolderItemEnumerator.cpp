/*
 * Fills a namespace folder with items made from its decoded list. The folder and its list are
 * checked before anything is added; the computer then gets a pass over the drives, and every
 * folder a pass over the children that EnumObjects gives. An item first receives its absolute and
 * relative lists, is then read from them, and only then joins the folder. Cancelling is looked at
 * between items and keeps those already added.
 */
#include "folder/fs/TwkItemIdListFolderItemEnumerator.h"

#include <string>
#include <vector>

#include "folder/fs/TwkFsFolderItem.h"
#include "folder/fs/TwkItemIdListFactories.h"
#include "folder/fs/TwkItemIdListFolder.h"
#include "libqz/qzProfiler.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzValueOf.h"
#include "platform/shell/drives.h"
#include "platform/shell/namespace.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"

namespace twk {

namespace {

namespace sh = platform::shell;

}  // namespace

// The base keeps the counted reference, while folder_ is the same object under its own type and is
// good only as long as the base holds it. A null folder still gives an enumerator, whose run then
// ends with -1.
TwkItemIdListFolderItemEnumerator* TwkItemIdListFolderItemEnumerator::Make(TwkItemIdListFolder* folder)
{
    TwkItemIdListFolderItemEnumerator* e = QZ_NEW(TwkItemIdListFolderItemEnumerator);
    if (e && folder) {
        e->SetFolder(static_cast<TwkFolder*>(folder));
        e->folder_ = folder;
    }
    return e;
}

int TwkItemIdListFolderItemEnumerator::OnExecMain()
{
    libqz::qzProfileScope probe("TwkItemIdListFolderItemEnumerator.Main");
    TwkXUnknown* unknown = GetFolder();
    void* face = nullptr;
    if (!unknown || !folder_ || unknown->QueryInterface(TwkFolder::kId, &face) != S_OK || !face) {
        LogMsg(u"error:log:TwkItemIdListFolderItemEnumerator.OnExecMain: Folder is not derived from TwkFsFolder");
        return -1;
    }
    const libqz::qzRefPtr<TwkXUnknown> faceRef(unknown);  // the reference the face came with
    libqz::qzValue value;
    if (!folder_->GetInfo(u"FullItemIdList", value) || value.GetKind() != libqz::qzValue::kWideString) {
        LogMsg(u"error:log:TwkItemIdListFolderItemEnumerator.OnExecMain: Invalid FullItemIdList.");
        return -1;
    }
    // Decoded once for the whole run, so the children are all appended to the same bytes.
    const auto list = ItemIdListFromText(value.WideStringView());
    if (!list) {
        LogMsg(u"error:log:TwkItemIdListFolderItemEnumerator.OnExecMain: Invalid ItemIDList");
        return -1;
    }
    const bool computer = *list == sh::RootList(sh::VirtualRoot::Computer);
    if (computer) {
        // The drives first, local before network, each as the desktop parses its mount point.
        const std::vector<sh::Drive> drives = sh::ListDrives();
        // Two passes over one vector keep the order inside each group: local A, remote B and local
        // C are added as A, C, B.
        for (const bool remote : {false, true}) {
            for (const sh::Drive& drive : drives) {
                if ((drive.type == sh::DRIVE_REMOTE) != remote) continue;
                if (IsCancelled()) return 0;
                const std::u16string root = platform::Utf8ToUtf16(drive.mountPoint);
                std::string parsed;
                // A drive that the desktop cannot parse is skipped, and the others are still
                // listed.
                if (FAILED(sh::Folder::Desktop()->ParseDisplayName(root, parsed))) continue;
                const auto ids = sh::SplitIds(parsed);
                if (!ids || ids->size() < 2) continue;
                auto item = libqz::qzAdopt(TwkFsFolderItem::Make(root));
                if (!item) return 0;
                item->SetInfo(u"File.Name", libqz::qzWideValue(root));
                item->SetInfo(u"File.FullItemIdList", libqz::qzWideValue(ItemIdListText(parsed)));
                // The first id is cut off to make the list relative to the computer, which is why
                // two ids were required above. With ids of 20 and 25 bytes the relative list is
                // the last 25.
                item->SetInfo(u"File.ItemIdList", libqz::qzWideValue(ItemIdListText(std::string_view(parsed).substr(ids->front().bytes.size()))));
                TwkFsFolderItem::ReadItemFromIdList(item.get(), TwkFsFolderItem::kStandardGroups);
                folder_->AddItem(item.get());
            }
        }
    }

    std::vector<std::string> children;
    std::vector<uint32_t> attributes;
    // The two vectors run in parallel: attributes[i] belongs to children[i].
    const HRESULT hr = sh::Folder(*list).EnumObjects(children, &attributes);
    if (FAILED(hr)) {
        LogMsg(u"error:log:TwkItemIdListFolderItemEnumerator.OnExecMain: EnumObjects failed. hr[%08X]", static_cast<uint32_t>(hr));
        SetResult(hr);
        return -1;
    }
    for (size_t i = 0; i < children.size() && !IsCancelled(); ++i) {
        libqz::qzProfileScope step("TwkItemIdListFolderItemEnumerator.Main.Step");
        if (attributes[i] & sh::SFGAO_HIDDEN) continue;  // hidden entries are not asked for
        auto item = libqz::qzAdopt(TwkFsFolderItem::Make());
        if (!item) break;
        // Children come relative to the folder: a folder list of 20 bytes and a child of 30 make
        // an absolute list of 50.
        item->SetInfo(u"File.FullItemIdList", libqz::qzWideValue(ItemIdListText(*list + children[i])));
        item->SetInfo(u"File.ItemIdList", libqz::qzWideValue(ItemIdListText(children[i])));
        // The reading comes first so that the duplicate test below gets a filled item. That test
        // is made for the computer only, as no other folder has had items added before this loop.
        TwkFsFolderItem::ReadItemFromIdList(item.get(), TwkFsFolderItem::kStandardGroups);
        // The drives listed above are not listed twice.
        if (computer && folder_->HoldsEqualItem(item.get())) continue;
        folder_->AddItem(item.get());
    }
    return 0;
}

}  // namespace twk
