#include "folder/fs/TwkFsFolderItemEnumerator.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "folder/fs/TwkFsFolder.h"
#include "folder/fs/TwkFsFolderItem.h"
#include "platform/base/win_error.h"
#include "platform/text/utf.h"
#include "tool/TwkAppLink.h"

namespace twk {

TwkFsFolderItemEnumerator* TwkFsFolderItemEnumerator::Make(TwkFsFolder* folder)
{
    TwkFsFolderItemEnumerator* e = QZ_NEW(TwkFsFolderItemEnumerator);
    if (e) e->SetFolder(static_cast<TwkFolder*>(folder));
    return e;
}

int TwkFsFolderItemEnumerator::OnExecMain()
{
    auto* folder = static_cast<TwkXFolder*>(static_cast<TwkFolder*>(static_cast<TwkFsFolder*>(GetFolder())));
    libqz::qzValue value;
    if (!folder || !folder->GetInfo(u"NameForParse", value) || value.WideStringView().empty()) return -1;
    const std::u16string folder16(value.WideStringView());
    const std::string folderPath = platform::Utf16ToUtf8(folder16);

    DIR* dir = ::opendir(folderPath.c_str());
    if (!dir) {
        const int err = errno;
        LogMsg(u"error:TwkFsFolderItemEnumerator: cannot read folder[%s] (%s)", folder16,
               platform::Utf8ToUtf16(std::strerror(err)));
        SetResult(HRESULT_FROM_WIN32(platform::Win32ErrorFromErrno(err)));
        return -1;
    }
    const TwkFsFolderItem::ListingContext context = TwkFsFolderItem::MakeListingContext(folder16);
    const int fd = ::dirfd(dir);
    int answer = 0;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) {
                const int err = errno;
                LogMsg(u"error:TwkFsFolderItemEnumerator: listing of folder[%s] failed (%s)", folder16,
                       platform::Utf8ToUtf16(std::strerror(err)));
                SetResult(HRESULT_FROM_WIN32(platform::Win32ErrorFromErrno(err)));
                answer = -1;
            }
            break;
        }
        const char* n = e->d_name;
        if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))) {
            platform::FindData record;
            // An entry removed since the listing saw it is left out.
            if (platform::StatEntryThroughLink(fd, n, record)) {
                TwkFsFolderItem* item = TwkFsFolderItem::Make();
                if (!item) break;
                TwkFsFolderItem::ReadListedItem(std::move(record), item, context);
                folder->AddItem(item);
                item->Release();
            }
        }
        if (IsCancelled()) break;
    }
    ::closedir(dir);
    return answer;
}

}  // namespace twk
