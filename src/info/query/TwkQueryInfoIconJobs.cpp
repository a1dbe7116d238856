/*
 * Works out an item's icon index or overlay code and stores it on the item under the job's own
 * name. Both OnMain methods ask the item for one source after another through QueryNestedText or
 * QueryNested and check IsParked right after each query, because a pending input ends the run and
 * OnMain later starts again from the top. The Store methods write the value, while the base's
 * DoJob marks the name done. DecodedList keeps a decoded list alive for just the block that uses
 * it.
 */
#include "info/query/TwkQueryInfoIconJobs.h"

#include "libqz/qzValueOf.h"
#include "platform/fs/path_kind.h"
#include "platform/shell/file_icon.h"
#include "platform/shell/image_list.h"
#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkIconServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Address.h"

namespace twk {

namespace {

// The list of an item-id list text, freed on scope exit; null when the text is no valid list.
struct DecodedList {
    explicit DecodedList(const std::u16string& text) : list(util::StringToItemIdList(text)) {}
    ~DecodedList() { platform::shell::FreeList(list); }
    DecodedList(const DecodedList&) = delete;
    DecodedList& operator=(const DecodedList&) = delete;
    platform::shell::PIDL list;
};

}  // namespace

std::u16string TwkQueryInfoIconIndexJob::GetName() { return std::u16string(QueryInfoJobClass(Kind()).name); }

TwkQueryInfoJobKind TwkQueryInfoIconIndexJob::Kind() const
{
    return size_ == Size::kSmall ? TwkQueryInfoJobKind::SmallIconIndex : TwkQueryInfoJobKind::LargeIconIndex;
}

int32_t TwkQueryInfoIconIndexJob::FileIndex() const
{
    // Never index 0 by accident: that is a real icon, and a wrong one.
    const TwkSys* sys = CoreSys();
    // Both a missing TwkSys and a negative stored index lead to the shell's generic index: a
    // stored 7 gives 7, a stored -1 gives GenericFileIconIndex().
    const int32_t index = sys ? (size_ == Size::kSmall ? sys->smallFileIconIndex : sys->largeFileIconIndex) : -1;
    return index >= 0 ? index : platform::shell::SystemImageList::GenericFileIconIndex();
}

int32_t TwkQueryInfoIconIndexJob::FolderIndex() const
{
    const TwkSys* sys = CoreSys();
    const int32_t index = sys ? (size_ == Size::kSmall ? sys->smallFolderIconIndex : sys->largeFolderIconIndex) : -1;
    return index >= 0 ? index : platform::shell::SystemImageList::FolderIconIndex();
}

// Marks nothing done itself: DoJob sets the property of GetName once OnMain has returned, so the
// value is in place before the mark.
void TwkQueryInfoIconIndexJob::Store(int32_t index) { StoreValue(GetName(), libqz::qzInt32Value(index), false, false); }

void TwkQueryInfoIconIndexJob::OnMain()
{
    SetResult(S_OK);
    if (!GetItem()) {
        LogMsg(u"error:%s.OnMain:Bad arguments", std::u16string(QueryInfoJobClass(Kind()).className));
        SetResult(TWK_JOB_NO_ITEM);
        return;
    }
    std::u16string text;

    // 1. The item-id list.
    HRESULT r = QueryNestedText(u"File.FullItemIdList", text);
    if (IsParked()) return;
    // A list that was answered settles the job here. If its text does not decode or yields no
    // icon, the default file index is stored and the later sources are not tried.
    if (r >= 0) {
        const DecodedList decoded(text);
        const int32_t index = decoded.list ? util::GetItemIdListSmallIcon(decoded.list) : -1;
        Store(index >= 0 ? index : FileIndex());
        return;
    }

    // 2. The parsing name, when it names an existing file-system object; any other parsing name
    // says nothing of the item's kind, which the next step knows.
    r = QueryNestedText(u"File.ParseName", text);
    if (IsParked()) return;
    if (r >= 0 && platform::PathExists(text)) {
        const std::u16string iconName = platform::shell::IconNameForPath(platform::Utf16ToUtf8(text));
        // An empty icon name never reaches the registry; the default file index stands in for it.
        Store(iconName.empty() ? FileIndex() : TwkSysImageList::Instance().IndexOf(iconName));
        return;
    }

    // 3. The kind: a folder, or a file by its name.
    TwkQueryInfo folder;
    r = QueryNested(folder, u"Private.IsFolder");
    if (IsParked()) return;
    // When the kind cannot be learned, the job ends with S_OK and stores no index. boolResult is
    // read only after GetBoolResult has answered true.
    if (r < 0 || !folder.GetBoolResult()) return;
    if (folder.boolResult) {
        Store(FolderIndex());
        return;
    }
    r = QueryNestedText(u"File.Name", text);
    if (IsParked()) return;
    if (r < 0) return;
    TwkSys* sys = CoreSys();
    // Stays -1 without the core services, so that case and a negative answer from the icon server
    // share the fallback to FileIndex().
    int32_t index = -1;
    if (sys) index = (size_ == Size::kSmall ? sys->smallIcons : sys->largeIcons).GetSysIconIndex(text);
    Store(index >= 0 ? index : FileIndex());
}

void TwkQueryInfoIconOverlayJob::Store(int32_t overlay) { StoreValue(GetName(), libqz::qzInt32Value(overlay), false, false); }

void TwkQueryInfoIconOverlayJob::OnMain()
{
    SetResult(S_OK);
    if (!GetItem()) {
        SetResult(TWK_JOB_NO_ITEM);
        return;
    }
    std::u16string text;
    HRESULT r = QueryNestedText(u"File.FullItemIdList", text);
    if (IsParked()) return;
    if (r >= 0) {
        const DecodedList decoded(text);
        // An undecodable list is a failure here, whereas the index job falls back to a default
        // icon.
        if (!decoded.list) {
            SetResult(E_FAIL);
            return;
        }
        // Only file-system objects carry links and permissions; virtual places have no overlay.
        const auto path = platform::shell::FileSystemPath(platform::shell::ListBytes(decoded.list));
        Store(static_cast<int32_t>(path ? platform::shell::OverlayForPath(*path) : platform::shell::IconOverlay::kNone));
        return;
    }
    r = QueryNestedText(u"File.ParseName", text);
    if (IsParked()) return;
    if (r < 0) {
        SetResult(E_FAIL);
        return;
    }
    // The name goes to OverlayForPath without the existence test that the index job makes first.
    Store(static_cast<int32_t>(platform::shell::OverlayForPath(platform::Utf16ToUtf8(text))));
}

}  // namespace twk
