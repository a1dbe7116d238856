/*
 * Wraps the platform's file, mapping, search and mount-table calls for callers that use wide
 * strings: paths become UTF-8 on the way in, and names become UTF-16 on the way out. The stream
 * object tests for an open file before a read, write or seek, and reports failure as 0 or -1. A
 * mapped file goes through Open, CreateMapping and MapView in that order, because each step tests
 * state left by the one before. Drive enumeration lists the drives once into the caller's state
 * and then hands out one per call.
 */
#include "libqz/qzFile.h"

#include "platform/base/win_types.h"
#include "platform/text/utf.h"

#include "platform/fs/temp_folder.h"
#include "platform/image_plugin/shared_object.h"
#include "platform/shell/drives.h"

namespace libqz {

HRESULT qzFileStreams::QueryInterface(const qzGuid& id, void** out)
{
    // The calls are qualified so that they run the base versions; an unqualified call would come
    // back to this override without end. qzXIOState is inherited twice, through the input and the
    // output stream, so the order decides which copy answers first.
    if (qzXInputStream::QueryInterface(id, out) == S_OK) return S_OK;
    if (qzXOutputStream::QueryInterface(id, out) == S_OK) return S_OK;
    return qzXSeekable::QueryInterface(id, out);
}

bool qzFile::Create(const std::u16string& path) { return file_.CreateAlways(platform::Utf16ToUtf8(path)); }

// Without an open file this gives 1, because Available then reports 0.
int qzFile::GetState() { return Available() != 0 ? 0 : 1; }

int64_t qzFile::Available()
{
    if (!file_.IsOpen()) return 0;
    const int64_t pos = file_.Tell();
    // The size is found by moving to the end and back, so the position changes for a moment. With
    // 100 bytes and position 30 the result is 70; a position behind the end gives 0.
    const int64_t end = file_.Seek(0, 2);
    file_.Seek(pos, 0);
    return pos >= 0 && end >= pos ? end - pos : 0;
}

size_t qzFile::Read(void* buffer, size_t count)
{
    // A closed file counts as -1 here, so it ends as 0 bytes just like a failed read or the end of
    // the file, and LastRead follows.
    const int64_t n = file_.IsOpen() ? file_.Read(buffer, count) : -1;
    lastRead_ = n > 0 ? static_cast<size_t>(n) : 0;
    return lastRead_;
}

size_t qzFile::Write(const void* buffer, size_t count)
{
    const int64_t n = file_.IsOpen() ? file_.Write(buffer, count) : -1;
    lastWritten_ = n > 0 ? static_cast<size_t>(n) : 0;
    return lastWritten_;
}

int64_t qzFile::Seek(int64_t distance, int origin)
{
    // Tested before the open check, so a bad origin gives 0 even when no file is held.
    if (origin < 0 || origin > 2) return 0;
    if (!file_.IsOpen()) return -1;
    return file_.Seek(distance, origin);
}

int64_t qzFile::Tell() { return file_.IsOpen() ? file_.Tell() : -1; }

qzFile* qzCreateFile(int line, const char* file) { return qzCreateInstance<qzFile>(file, line); }

HRESULT qzFileMap::QueryInterface(const qzGuid& id, void** out)
{
    if (out && id == kId) {
        *out = static_cast<qzObject*>(this);
        // The pointer handed out carries its own reference, which the caller has to release.
        AddRef();
        return S_OK;
    }
    return qzObject::QueryInterface(id, out);
}

bool qzFileMap::Open(const std::u16string& path)
{
    // This also clears the mapping flag, so a newly opened file needs its own CreateMapping before
    // MapView gives a view.
    Close();
    return file_.Open(platform::Utf16ToUtf8(path));
}

bool qzFileMap::CreateMapping(uint32_t, uint32_t)
{
    if (!file_.IsOpen()) return false;
    // Only a flag is set here; the view itself is made by MapView.
    mapping_ = true;
    return true;
}

const void* qzFileMap::MapView(uint64_t offset, size_t length)
{
    return mapping_ ? file_.MapView(offset, length) : nullptr;
}

bool qzFileMap::UnmapView()
{
    file_.UnmapView();
    return true;
}

bool qzFileMap::Close()
{
    file_.Close();
    mapping_ = false;
    return true;
}

qzFileMap* qzCreateFileMap(int line, const char* file) { return qzCreateInstance<qzFileMap>(file, line); }

bool qzFileFind::FindFirst(const std::u16string& pattern)
{
    return search_.First(platform::Utf16ToUtf8(pattern), data_);
}

bool qzFileFind::FindNext() { return search_.Next(data_); }

bool qzFileFind::IsDirectory() const { return (data_.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

bool qzFileFind::IsDots() const { return IsDirectory() && (data_.name == "." || data_.name == ".."); }

std::u16string qzFileFind::Name() const { return platform::Utf8ToUtf16(data_.name); }

bool qzCreateEmptyFile(const std::u16string& path) { return platform::CreateEmptyFile(platform::Utf16ToUtf8(path)); }

bool qzDeleteDirectory(const std::u16string& path)
{
    const std::string folder = platform::Utf16ToUtf8(path);
    {
        // The inner block ends the search before the folder itself is removed. The first file that
        // cannot be removed stops the work, and files deleted before it stay deleted.
        qzFileFind find;
        for (bool more = find.FindFirst(path + u"/*"); more; more = find.FindNext()) {
            if (find.IsDirectory()) continue;  // "." and ".." too; a link to a folder is no folder here
            if (!platform::RemoveFile(folder + "/" + find.Data().name)) return false;
        }
    }
    return platform::RemoveEmptyFolder(folder);
}

int qzEnumDrives(qzDriveInfo* result, qzDriveEnumState& state, uint32_t flags)
{
    // The list is taken on the first call only, so mounts that change during the walk cannot shift
    // the cursor. After a failed read the flag stays false and the next call tries again.
    if (!state.listed) {
        const auto table = platform::shell::ReadMountTable();
        if (table.empty()) return -1;
        for (const auto& d : platform::shell::ListDrives(table)) {
            state.roots.push_back(d.mountPoint);
            state.types.push_back(d.type);
            state.fsTypes.push_back(d.fsType);
            state.sources.push_back(d.source);
        }
        state.listed = true;
        state.cursor = 0;
    }
    // The cursor stays at the end, so further calls keep returning 0; a new walk needs a fresh
    // state.
    if (state.cursor >= state.roots.size()) return 0;
    const size_t i = state.cursor++;
    qzDriveInfo& out = result ? *result : state.info;
    // Clears what an earlier drive left in the record, so fields that were not asked for read as 0
    // or empty.
    out = qzDriveInfo{};
    out.root = platform::Utf8ToUtf16(state.roots[i]);
    if (flags & qzDriveType) out.driveType = state.types[i];
    if (flags & (qzDriveFreeSpace | qzDriveVolumeInfo)) {
        platform::shell::DriveSpace space;
        // If the space query fails, its numbers stay 0 and the drive is still reported; the names
        // below come from the list and do not depend on it.
        if (platform::shell::DriveSpaceOf(state.roots[i], space)) {
            if (flags & qzDriveFreeSpace) {
                out.freeBytesAvailable = space.freeBytesAvailable;
                out.totalBytes = space.totalBytes;
                out.totalFreeBytes = space.totalFreeBytes;
            }
            if (flags & qzDriveVolumeInfo) {
                out.serialNumber = space.serialNumber;
                out.maxComponentLength = space.maxComponentLength;
                out.fileSystemFlags = space.fileSystemFlags;
            }
        }
        if (flags & qzDriveVolumeInfo) {
            out.volumeName = platform::Utf8ToUtf16(state.sources[i]);
            out.fileSystemName = platform::Utf8ToUtf16(state.fsTypes[i]);
        }
    }
    return 1;
}

int qzUnloadModule(qzLoadedModule& record)
{
    // Runs before the unload because the callback's code may lie inside the module.
    if (record.userData && record.release) {
        record.release(record.userData);
        record.userData = nullptr;
    }
    if (!record.module) return 0;
    const int result = platform::image_plugin::CloseHandle(record.module) ? 1 : 0;
    // Cleared even when the unload failed, so a second call does not close the same handle again.
    record.module = nullptr;
    return result;
}

uint32_t qzBlendColor(uint32_t a, int percent, uint32_t c)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cc = static_cast<int>((c >> shift) & 0xFF);
        // With percent 25, bytes 200 and 100 give (5000 + 7500) / 100 = 125. Percent is meant to
        // be 0 to 100; the mask below keeps other results from spilling into the neighbouring
        // bytes.
        const int v = (ca * percent + cc * (100 - percent)) / 100;
        out |= static_cast<uint32_t>(v & 0xFF) << shift;
    }
    return out;
}

}  // namespace libqz
