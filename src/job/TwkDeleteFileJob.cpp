/*
 * Deletes the files and folders that the job's walk hands over, by wiping, by moving to the Trash
 * or by plain removal, as the mode says. Files go through OnProcessFileItem, and a folder goes
 * through OnLeaveFolderItem once its contents are dealt with. Each failure is recorded with the
 * system's reason and then raises the job's cancel event; each success is announced as a change.
 */
#include "job/TwkDeleteFileJob.h"

#include <cerrno>
#include <cstring>

#include "folder/fs/TwkFsFolder.h"
#include "platform/fs/change_notify.h"
#include "platform/fs/temp_folder.h"
#include "platform/shell/trash.h"
#include "platform/text/utf.h"
#include "tool/TwkAppLink.h"
#include "tool/TwkXFolder.h"

namespace twk {

namespace {

// An err of 0 means that no reason was left behind, so a fixed text stands in for what strerror
// would say about success.
std::u16string Reason(int err) { return err ? platform::Utf8ToUtf16(std::strerror(err)) : std::u16string(u"不明なエラー"); }

}  // namespace

TwkDeleteFileJob* TwkDeleteFileJob::Create(uint32_t mode)
{
    TwkDeleteFileJob* job = QZ_NEW(TwkDeleteFileJob);
    if (job) job->SetMode(mode);
    return job;
}

void TwkDeleteFileJob::OnProcessFileItem(const std::u16string& localName, const std::u16string&, const std::u16string&)
{
    const uint32_t mode = GetMode();
    const std::string path = platform::Utf16ToUtf8(localName);
    if (SelectEraseMode(mode) != 0) {
        // Overwrite, rename to a fresh "___" name, delete; announced by the wipe routines.
        errno = 0;
        HRESULT result = S_OK;
        TwkFsFolder::DeleteFile(result, localName, mode);
        if (FAILED(result)) {
            // errno is copied before the message is built, since formatting and conversion may
            // change it.
            const int err = errno;
            AddFailure(libqz::qzFormat(u"ファイルを削除することが出来ませんでした。\nfilename[%s]", localName), localName,
                       Reason(err));
            SetCancelEventForError();
        }
        // The return keeps a wiped file from being deleted and announced a second time below.
        return;
    }
    // The Trash, or for good. A file the Trash refuses stays: never unlinked instead.
    const bool ok = (mode & TWK_DELETE_RECYCLE) ? platform::shell::MoveToTrash(path) : platform::RemoveFile(path);
    if (!ok) {
        const int err = errno;
        LogMsg(u"error:TwkDeleteFileJob: %s failed. path[%s] %s",
               std::u16string((mode & TWK_DELETE_RECYCLE) ? u"trash" : u"unlink"), localName, Reason(err));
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
    // The mode is not consulted here: even when files go to the Trash, the emptied folder itself
    // is removed for good.
    if (!platform::RemoveEmptyFolder(path)) {
        const int err = errno;
        AddFailure(libqz::qzFormat(u"フォルダの削除に失敗しました。\nname[%s]", localName), localName, Reason(err));
        SetCancelEventForError();
        return;
    }
    platform::AnnounceChange(platform::SHCNE_RMDIR, path);
}

}  // namespace twk
