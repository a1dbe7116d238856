/*
 * Creates, resizes, fills, copies and moves files and folders, and turns file-operation result
 * codes into log text. Copy and Move are thin fronts for CopyOrMove, which runs the platform
 * operation, announces the change and maps the outcome to an HRESULT. CreateItem builds an item in
 * steps: existence check, creation, length, content, attributes, announcement; CreateTempItem
 * reserves a unique name first and then runs those steps on it. The state shared between calls is
 * the thread-local progress scope, which CopyOrMove reads when it starts.
 */
#include "core/sys/TwkUtil_File.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "platform/fs/change_notify.h"
#include "platform/fs/copy_move.h"
#include "platform/fs/file.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/temp_folder.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"

namespace twk::file_util {

namespace {

struct ResultText {
    int32_t code;
    const char16_t* text;
};

// Searched from the top for an exact match, so the order of the rows does not matter while the
// codes stay distinct. The last row already contains the destination bit: 65652 is 0x10000 + 116,
// the root-directory code with ERRORONDEST set.
constexpr ResultText kResultTexts[] = {
    {113, u"SHFileOperation result[DE_SAMEFILE] The source and destination files are the same file."},
    {114, u"SHFileOperation result[DE_MANYSRC1DEST] Multiple file paths were specified in the source buffer, but only one destination file path."},
    {115, u"SHFileOperation result[DE_DIFFDIR] Rename operation was specified but the destination path is a different directory. Use the move operation instead."},
    {116, u"SHFileOperation result[DE_ROOTDIR] The source is a root directory, which cannot be moved or renamed."},
    {117, u"SHFileOperation result[DE_OPCANCELED] The operation was cancelled by the user, or silently cancelled if the appropriate flags were supplied to SHFileOperation."},
    {118, u"SHFileOperation result[DE_DESTSUBTREE] The destination is a subtree of the source."},
    {120, u"SHFileOperation result[DE_ACCESSDENIEDSRC] Security settings denied access to the source."},
    {121, u"SHFileOperation result[DE_PATHROODEEP] The source or destination path exceeded or would exceed MAX_PATH."},
    {122, u"SHFileOperation result[DE_MANYDEST] The operation involved multiple destination paths, which can fail in the case of a move operation."},
    {124, u"SHFileOperation result[DE_INVALIDFILES] The path in the source or destination or both was invalid."},
    {125, u"SHFileOperation result[DE_DESTSAMETREE] The source and destination have the same parent folder."},
    {126, u"SHFileOperation result[DE_FLDDESTISFILE] The destination path is an existing file."},
    {128, u"SHFileOperation result[DE_FILEDESTISFLD] The destination path is an existing folder."},
    {129, u"SHFileOperation result[DE_FILENAMETOOLONG] The name of the file exceeds MAX_PATH."},
    {130, u"SHFileOperation result[DE_DEST_IS_CDROM] The destination is a read-only CD-ROM, possibly unformatted."},
    {131, u"SHFileOperation result[DE_DEST_IS_DVD] The destination is a read-only DVD, possibly unformatted."},
    {132, u"SHFileOperation result[DE_DEST_IS_CDRECORD] The destination is a writable CD-ROM, possibly unformatted."},
    {133, u"SHFileOperation result[DE_FILE_TOO_LARGE] The file involved in the operation is too large for the destination media or file system."},
    {134, u"SHFileOperation result[DE_SRC_IS_CDROM] The source is a read-only CD-ROM, possibly unformatted."},
    {135, u"SHFileOperation result[DE_SRC_IS_DVD] The source is a read-only DVD, possibly unformatted."},
    {136, u"SHFileOperation result[DE_SRC_IS_CDRECORD] The source is a writable CD-ROM, possibly unformatted."},
    {183, u"SHFileOperation result[DE_ERROR_MAX] MAX_PATH was exceeded during the operation."},
    {1026, u"SHFileOperation result[0x402] An unknown error occurred. This is typically due to an invalid path in the source or destination. This error does not occur on Windows Vista and later."},
    {65652, u"SHFileOperation result[DE_ROOTDIR|ERRORONDEST] Destination is a root directory and cannot be renamed."},
};

constexpr uint32_t kAttributeReadOnly = 0x1;

// A macro rather than a function, so that __LINE__ gives the place of the failure and not that of
// a shared helper.
#define TWK_LOG_FAILURE() LogMsg(u"error:file[%s] line[%d]", platform::Utf8ToUtf16(__FILE__), __LINE__)

// Read-only is the one Windows attribute with a meaning here: it clears the write bits. Hidden is
// a leading point on this system and is not applied by renaming.
bool ApplyAttributes(const std::string& path, uint32_t attributes)
{
    platform::PathStatus st;
    if (!platform::StatusOf(path, st)) return false;
    // Keeps the permission and set-id bits and drops the file type. Read-only takes write access
    // from everyone (0644 becomes 0444), while clearing it gives write access back to the owner
    // alone (0444 becomes 0644).
    uint32_t mode = st.mode & 07777;
    if (attributes & kAttributeReadOnly)
        mode &= ~uint32_t{0222};
    else
        mode |= S_IWUSR;
    return platform::SetPermissions(path, mode);
}

// Writes size bytes from the start of an existing file in blocks of at most 65536. One block is
// reused for the whole file: a constant fill prepares it once, a random fill renews it before each
// write. It does not cut the file, so CreateItem sets the length first.
bool OverwriteContent(const std::string& path, uint64_t size, bool random, uint8_t byte)
{
    platform::File file;
    if (!file.OpenWriteNoFollow(path)) return false;
    std::vector<unsigned char> block(static_cast<size_t>(std::min<uint64_t>(size, 1 << 16)), byte);
    std::random_device seed;
    std::mt19937_64 engine(seed());
    bool ok = true;
    // For size 100000 the writes are 65536 bytes at 0 and 34464 at 65536; done then reaches 131072
    // and the loop ends. With size 0 the block is empty, but the loop is never entered and so
    // cannot stand still.
    for (uint64_t done = 0; ok && done < size; done += block.size()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, block.size()));
        if (random)
            for (size_t i = 0; i < n; ++i) block[i] = static_cast<unsigned char>(engine());
        // A short write counts as a failure, just like an error result.
        ok = file.WriteAt(block.data(), n, static_cast<int64_t>(done)) == static_cast<int64_t>(n);
    }
    // Close comes first in the condition so that it also runs after a failed write; an error it
    // reports fails the whole call.
    return file.Close() && ok;
}

// The innermost progress scope of this thread and the address of its sink. The sink has a pointer
// of its own because CopyOrMove is no member and cannot reach the private sink_. Both must change
// together. Work handed to another thread does not see them.
thread_local ScopedCopyProgress* t_progress = nullptr;
thread_local const ScopedCopyProgress::Sink* t_progressSink = nullptr;

// Of extraFlags only the rename-on-collision bit is read; other bits have no effect. A result code
// outranks an abort: when both are set the caller gets E_FAIL.
HRESULT CopyOrMove(std::u16string_view source, std::u16string_view destination, uint32_t extraFlags,
                   const platform::CopySeen* seen, bool move)
{
    platform::CopyMoveOptions options;
    options.seen = seen;
    // The second test is for a scope made with an empty function: it reports nothing, and the
    // outer scope's sink is not used in its place.
    if (t_progressSink && *t_progressSink) options.progress = *t_progressSink;
    options.renameOnCollision = (extraFlags & platform::FOF_RENAMEONCOLLISION) != 0;
    // The operation always runs without confirmation: that mode is the explicit answer to replace.
    options.askOverwrite = [](const std::string&, const std::string&) { return platform::OverwriteAnswer::Replace; };
    const std::string from = platform::Utf16ToUtf8(source);
    const std::string to = platform::Utf16ToUtf8(destination);
    const platform::CopyMoveResult r = move ? platform::MoveItem(from, to, options) : platform::CopyItem(from, to, options);
    // The program's own views hear of the result at once (folder watching follows later).
    if (!r.target.empty()) {
        // Announcements come before the result code is checked, so a failed or partial operation
        // also shows what it left at the target. A move counts as a rename only once the source
        // entry is gone; if the source is still there, the target is announced as a new item,
        // provided it exists.
        platform::PathStatus st;
        if (move && !platform::EntryExists(from))
            platform::AnnounceChange(platform::SHCNE_RENAMEITEM, from, r.target);
        else if (!move && r.code == 0 && !r.aborted)  // a whole copy: the target is there, of the source's kind
            platform::AnnounceChange(r.folder ? platform::SHCNE_MKDIR : platform::SHCNE_CREATE, r.target);
        else if (platform::EntryStatusOf(r.target, st))
            platform::AnnounceChange(st.IsDirectory() ? platform::SHCNE_MKDIR : platform::SHCNE_CREATE, r.target);
    }
    if (r.code != 0) {
        LogText(move ? u"twk.file_util.Move failed." : u"twk.file_util.Copy failed.");
        LogShFileOperationResult(r.code);
        // Which items stayed undone, for the reader of the log.
        for (const auto& p : r.problems)
            LogMsg(u"error:twk.file_util.%s item[%s] result[%d]", std::u16string(move ? u"Move" : u"Copy"),
                   platform::Utf8ToUtf16(p.path), p.code);
        return E_FAIL;
    }
    return r.aborted ? E_ABORT : S_OK;
}

}  // namespace

// Scopes form a stack through outer_, so they must end in the reverse order of their creation and
// on the thread that made them. The thread keeps the address of sink_, which is why the object
// must not be copied.
ScopedCopyProgress::ScopedCopyProgress(Sink sink) : sink_(std::move(sink)), outer_(t_progress)
{
    t_progress = this;
    t_progressSink = &sink_;
}

ScopedCopyProgress::~ScopedCopyProgress()
{
    t_progress = outer_;
    // The sink address is derived again from the outer scope, so the two thread-local pointers
    // agree after every exit.
    t_progressSink = outer_ ? &outer_->sink_ : nullptr;
}

HRESULT Copy(std::u16string_view source, std::u16string_view destination, uint32_t extraFlags,
             const platform::CopySeen* seen)
{
    return CopyOrMove(source, destination, extraFlags, seen, false);
}

HRESULT Move(std::u16string_view source, std::u16string_view destination, uint32_t extraFlags,
             const platform::CopySeen* seen)
{
    return CopyOrMove(source, destination, extraFlags, seen, true);
}

std::u16string_view ShFileOperationResultText(int32_t code)
{
    for (const auto& r : kResultTexts)
        if (r.code == code) return r.text;
    return {};
}

void LogShFileOperationResult(int32_t code)
{
    // The bit is tested on its own, but the lookup below uses the whole code. 65652 therefore logs
    // two lines, this one and its table text; a code outside the table adds no text.
    if (code & platform::ERRORONDEST) LogText(u"SHFileOperation result[ERRORONDEST]");
    const std::u16string_view text = ShFileOperationResultText(code);
    if (!text.empty()) LogText(std::u16string(text));
}

HRESULT SetFileLength(std::u16string_view path, uint64_t length)
{
    platform::File file;
    if (!file.OpenWriteNoFollow(platform::Utf16ToUtf8(path))) return E_FAIL;
    const bool ok = file.SetLength(length);
    // Close is called even when setting the length failed, and both must succeed for S_OK.
    return (file.Close() && ok) ? S_OK : E_FAIL;
}

// The folder option is tested before the template option and wins when both are set. A failure
// after the file was created leaves it on disk; removing it is up to the caller, as CreateTempItem
// does.
HRESULT CreateItem(std::u16string_view path, const CreateOptions& options)
{
    const std::string p = platform::Utf16ToUtf8(path);
    platform::PathStatus st;
    const bool exists = platform::EntryStatusOf(p, st);
    if (exists && !options.allowExisting) return TWK_E_EXISTS;

    if (options.folder) {
        if (!exists && !platform::MakeFolder(p, 0777)) {
            TWK_LOG_FAILURE();
            return E_FAIL;
        }
        // Failing to set attributes is logged but does not fail the call, since the item itself
        // exists by now.
        if (options.setAttributes && !ApplyAttributes(p, options.attributes)) TWK_LOG_FAILURE();
        if (options.notifyShell) platform::AnnounceChange(platform::SHCNE_MKDIR, p);
        return S_OK;
    }
    // The template overwrites the target, as a copy without confirmation does.
    if (options.fromTemplate) return Copy(options.templatePath, path);
    if (!exists) {
        platform::File created;
        if (!created.CreateNew(p, 0666)) {
            TWK_LOG_FAILURE();
            return E_FAIL;
        }
    } else if (!st.IsRegular()) {
        // Only a regular file may be resized or filled; a folder, link or device is left alone.
        TWK_LOG_FAILURE();
        return E_FAIL;
    }
    // Also run for a file that was just created, to bring it from empty to the wanted size. An
    // existing file of 10 bytes with size 4 keeps its first 4 bytes.
    const HRESULT hr = SetFileLength(path, options.size);
    if (FAILED(hr)) {
        TWK_LOG_FAILURE();
        return hr;
    }
    if (options.fill && !OverwriteContent(p, options.size, options.randomFill, options.fillByte)) {
        TWK_LOG_FAILURE();
        return E_FAIL;
    }
    // Must stay after the length and the fill: both open the path for writing, which a read-only
    // mode could refuse.
    if (options.setAttributes && !ApplyAttributes(p, options.attributes)) TWK_LOG_FAILURE();
    if (options.notifyShell) platform::AnnounceChange(platform::SHCNE_CREATE, p);
    return S_OK;
}

HRESULT CreateTempItem(const CreateOptions& options, std::u16string& path)
{
    // The program's run folder while the core runs, else the system's temporary folder.
    std::u16string folder;
    if (const TwkSys* sys = CoreSys()) folder = sys->TempFolder();
    if (folder.empty()) folder = platform::SystemTempFolder();
    // The system picks the unique name and creates the item under it, so no other process can
    // take the name in between.
    const std::u16string created =
        options.folder ? platform::MakeUniqueFolder(folder, "Twk") : platform::MakeUniqueFile(folder, "Twk");
    if (created.empty()) {
        TWK_LOG_FAILURE();
        return E_FAIL;
    }
    CreateOptions own = options;
    // The unique item is already on disk, so without this CreateItem would answer TWK_E_EXISTS. It
    // is set on a copy to leave the caller's options alone.
    own.allowExisting = true;
    const HRESULT hr = CreateItem(created, own);
    if (FAILED(hr)) {
        // The error code overload does not throw, and its result is ignored so that the caller
        // gets the original failure. It removes a file or an empty folder, not a filled one.
        std::error_code ec;
        std::filesystem::remove(platform::Utf16ToUtf8(created), ec);
        return hr;
    }
    // Set only on success; after a failure the caller's string is unchanged.
    path = created;
    return hr;
}

bool IsExistingFolder(std::u16string_view path) { return platform::IsFolder(std::u16string(path)); }

}  // namespace twk::file_util
