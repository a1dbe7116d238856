#include "libqz/qzWipe.h"

#include "libqz/qzFormat.h"
#include "platform/fs/change_notify.h"
#include "platform/fs/file.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/temp_folder.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <vector>

namespace libqz {

namespace {

std::mutex g_hookLock;
std::function<void(const std::string&)> g_beforeDelete;

// Opens a file that may be overwritten: a regular file (links are not followed) with the owner's
// write bit, which is what "read-only" means here, and only one name. errno says why not.
bool OpenForOverwrite(platform::File& file, const std::u16string& path)
{
    if (!file.OpenRegularNoFollow(platform::Utf16ToUtf8(path), true)) return false;
    if (!(file.Mode() & platform::kModeOwnerWrite)) {
        errno = EACCES;
        return false;
    }
    if (const uint64_t links = file.LinkCount(); links != 1) {
        errno = links == 0 ? ENOENT : EMLINK;
        return false;
    }
    return true;
}

bool Cancelled(const qzWipeCancel& cancelled)
{
    if (!cancelled || !cancelled()) return false;
    errno = ECANCELED;
    return true;
}

// Writes the file's size in blocks from offset 0, then syncs once: the pass is on the disk before
// the next one starts, which is all a sync per block would add. fill(block, n) supplies each
// block's bytes (n is the full block size even for the last, shorter block).
template <typename Fill>
bool OverwriteBlocks(const std::u16string& path, Fill fill, const qzWipeCancel& cancelled)
{
    platform::File file;
    if (!OpenForOverwrite(file, path)) return false;
    const int64_t size = file.Size();
    if (size < 0) return false;
    std::vector<uint8_t> block(kWipeBlockSize);
    for (int64_t offset = 0; offset < size; offset += kWipeBlockSize) {
        if (Cancelled(cancelled)) return false;
        fill(block.data(), block.size());
        const size_t n = static_cast<size_t>(std::min<int64_t>(kWipeBlockSize, size - offset));
        if (file.WriteAt(block.data(), n, offset) != static_cast<int64_t>(n)) return false;
    }
    return file.DataSync();
}

bool IsSymlink(const std::u16string& path)
{
    platform::PathStatus st;
    return platform::EntryStatusOf(platform::Utf16ToUtf8(path), st) && st.IsLink();
}

// A whole wipe: the passes on a regular file, none on a link, which is removed as itself.
template <typename Passes>
bool Wipe(const std::u16string& path, Passes passes)
{
    if (!IsSymlink(path) && !passes()) return false;
    return qzRenameAndDeleteFile(path);
}

}  // namespace

bool qzOverwriteFile(const std::u16string& path, uint8_t fill, const qzWipeCancel& cancelled)
{
    return OverwriteBlocks(
        path, [fill](uint8_t* block, size_t n) { std::fill_n(block, n, fill); }, cancelled);
}

bool qzOverwriteFileRandom(uint32_t* seedOut, const std::u16string& path, const qzWipeCancel& cancelled)
{
    const auto seed = static_cast<uint32_t>(std::time(nullptr));
    if (seedOut) *seedOut = seed;
    qzWipeRandom random(seed);
    return OverwriteBlocks(
        path, [&random](uint8_t* block, size_t n) {
            for (size_t i = 0; i < n; ++i) block[i] = random.NextByte();
        },
        cancelled);
}

bool qzVerifyRandomFile(const std::u16string& path, uint32_t seed, const qzWipeCancel& cancelled)
{
    platform::File file;
    if (!file.OpenRegularNoFollow(platform::Utf16ToUtf8(path), false)) return false;
    qzWipeRandom random(seed);
    std::vector<uint8_t> block(kWipeBlockSize);
    for (;;) {
        if (Cancelled(cancelled)) return false;
        const int64_t n = file.Read(block.data(), block.size());
        if (n < 0) return false;
        for (int64_t i = 0; i < n; ++i)
            if (block[static_cast<size_t>(i)] != random.NextByte()) return false;
        if (n < static_cast<int64_t>(block.size())) return true;
    }
}

bool qzWipe3Sequence(const std::u16string& path, const qzWipeCancel& cancelled)
{
    uint32_t seed = 0;
    return qzOverwriteFile(path, 0x00, cancelled) && qzOverwriteFile(path, 0xFF, cancelled) &&
           qzOverwriteFileRandom(&seed, path, cancelled) && qzVerifyRandomFile(path, seed, cancelled);
}

bool qzWipeFile3Pass(const std::u16string& path, const qzWipeCancel& cancelled)
{
    return Wipe(path, [&] { return qzWipe3Sequence(path, cancelled); });
}

bool qzWipeFile7Pass(const std::u16string& path, const qzWipeCancel& cancelled)
{
    return Wipe(path, [&] {
        return qzOverwriteFile(path, 0xF6, cancelled) && qzWipe3Sequence(path, cancelled) &&
               qzWipe3Sequence(path, cancelled);
    });
}

bool qzRenameAndDeleteFile(const std::u16string& path)
{
    const std::string from = platform::Utf16ToUtf8(path);
    const size_t slash = from.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : from.substr(0, slash + 1);
    // The unique number never 0, so the name is only formed; its low 16 bits make the name.
    const uint32_t unique = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) % 4294967294u) + 1;
    const std::string to = folder + platform::Utf16ToUtf8(qzFormat(u"___%X.tmp", unique & 0xFFFF));
    if (!platform::RenameNoReplace(from, to)) return false;
    platform::AnnounceChange(platform::SHCNE_RENAMEITEM, from, to);
    {
        std::lock_guard<std::mutex> guard(g_hookLock);
        if (g_beforeDelete) g_beforeDelete(to);
    }
    if (!platform::RemoveFile(to)) return false;
    platform::AnnounceChange(platform::SHCNE_DELETE, to);
    return true;
}

void qzSetWipeBeforeDeleteHook(std::function<void(const std::string& tempPath)> hook)
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_beforeDelete = std::move(hook);
}

}  // namespace libqz
