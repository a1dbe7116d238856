#include "ui/job/TwkDeleteFileJob.h"

#include <cerrno>
#include <cstring>

#include "folder/fs/TwkFsFolder.h"
#include "platform/fs/change_notify.h"
#include "platform/fs/temp_folder.h"
#include "platform/shell/trash.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/items/TwkXFolder.h"

namespace twk {

namespace {

std::u16string Reason(int err)
{
    switch (err) {
    case 0: return u"不明なエラー";
    // The erase routines refuse a file with more than one name: its other names hold the same data.
    case EMLINK: return u"ほかの名前 (ハードリンク) を持つファイルは消去できません";
    case ECANCELED: return u"キャンセルされました。";
    default: return platform::Utf8ToUtf16(std::strerror(err));
    }
}

}  // namespace

TwkDeleteFileJob* TwkDeleteFileJob::Create(uint32_t mode)
{
    TwkDeleteFileJob* job = QZ_NEW(TwkDeleteFileJob);
    if (job) job->SetMode(mode);
    return job;
}

bool TwkDeleteFileJob::ToTrash() const
{
    const uint32_t mode = GetMode();
    return (mode & TWK_DELETE_RECYCLE) && SelectEraseMode(mode) == 0;
}

void TwkDeleteFileJob::Scan()
{
    // A folder goes to the Trash whole: its content is neither listed nor visited.
    if (ToTrash()) SetRecurse(false);
    TwkFileOperationJob::Scan();
}

bool TwkDeleteFileJob::Trash(const std::u16string& localName, bool folder)
{
    // A source the Trash refuses stays: never unlinked instead.
    const std::string path = platform::Utf16ToUtf8(localName);
    if (!platform::shell::MoveToTrash(path)) {
        const int err = errno;
        LogMsg(u"error:TwkDeleteFileJob: trash failed. path[%s] %s", localName, Reason(err));
        AddFailure(libqz::qzFormat(u"ファイルの削除に失敗しました。file[%s]", localName), localName, Reason(err));
        SetCancelEventForError();
        return false;
    }
    platform::AnnounceChange(folder ? platform::SHCNE_RMDIR : platform::SHCNE_DELETE, path);
    return true;
}

bool TwkDeleteFileJob::OnProcessFolderItem(const std::u16string& localName, const std::u16string&, std::u16string&)
{
    if (!ToTrash()) return true;
    Trash(localName, true);
    return false;
}

void TwkDeleteFileJob::OnProcessFileItem(const std::u16string& localName, const std::u16string&, const std::u16string&)
{
    const uint32_t mode = GetMode();
    const std::string path = platform::Utf16ToUtf8(localName);
    if (SelectEraseMode(mode) != 0) {
        // Overwrite, rename to a fresh "___" name, delete; announced by the wipe routines. A cancel
        // stops between blocks and leaves the file partly overwritten under its name (a failure).
        errno = 0;
        HRESULT result = S_OK;
        TwkFsFolder::DeleteFile(result, localName, mode, [this] { return IsCancelled(); });
        if (FAILED(result)) {
            const int err = errno;
            AddFailure(libqz::qzFormat(u"ファイルを削除することが出来ませんでした。\nfilename[%s]", localName), localName,
                       Reason(err));
            SetCancelEventForError();
        }
        return;
    }
    if (mode & TWK_DELETE_RECYCLE) {
        Trash(localName, false);
        return;
    }
    if (!platform::RemoveFile(path)) {
        const int err = errno;
        LogMsg(u"error:TwkDeleteFileJob: unlink failed. path[%s] %s", localName, Reason(err));
        AddFailure(libqz::qzFormat(u"ファイルの削除に失敗しました。file[%s]", localName), localName, Reason(err));
        SetCancelEventForError();
        return;
    }
    platform::AnnounceChange(platform::SHCNE_DELETE, path);
}

void TwkDeleteFileJob::OnLeaveFolderItem(const std::u16string& localName, const std::u16string&, const std::u16string&)
{
    // Empty by now unless something inside failed; then it stays with what is left.
    const std::string path = platform::Utf16ToUtf8(localName);
    if (!platform::RemoveEmptyFolder(path)) {
        const int err = errno;
        AddFailure(libqz::qzFormat(u"フォルダの削除に失敗しました。\nname[%s]", localName), localName, Reason(err));
        SetCancelEventForError();
        return;
    }
    platform::AnnounceChange(platform::SHCNE_RMDIR, path);
}

}  // namespace twk
