#pragma once
// Directory search with a wildcard, the way the design walks folders: the entries of one folder
// whose names match a pattern ("*" and "?", ASCII letters matched without regard to case, "*.*"
// meaning every name), "." and ".." included. Symbolic links are reported as themselves, never
// followed.

#include "platform/fs/path_kind.h"

#include <cstdint>
#include <dirent.h>
#include <string>
#include <string_view>

namespace platform {

struct FindData {
    std::string name;         // bytes as the file system names it
    uint32_t attributes = 0;  // FILE_ATTRIBUTE_* bits (see FileAttributes)
    uint64_t size = 0;
    // Times as 100-nanosecond units since 1601-01-01 UTC; creation is the birth time where the file
    // system keeps one, else the modification time.
    int64_t creationTime = 0, accessTime = 0, writeTime = 0;
    uint32_t mode = 0;     // st_mode of what the attributes describe (the link's target for a followed link)
    uint32_t uid = 0;      // owner of what the attributes describe
    uint64_t mountId = 0;  // the mount the entry itself lies on, 0 when the system does not say
    uint64_t device = 0;   // with inode, which file it is (of what the attributes describe)
    uint64_t inode = 0;
    uint32_t links = 0;  // names the file has (hard links)

    bool IsDirectory() const { return IsDirectoryMode(mode); }
    bool IsRegular() const { return IsRegularMode(mode); }
    bool IsLink() const { return IsLinkMode(mode); }
};

// The search record in the fixed layout that is stored as a blob and copied between kinds:
// attributes, creation, access and write times, size high and low, two reserved words, a
// 260-unit name and a 14-unit short name (UTF-16, NUL-terminated). 592 bytes, no padding.
struct Win32FindData {
    uint32_t attributes;
    uint32_t creationLow, creationHigh;
    uint32_t accessLow, accessHigh;
    uint32_t writeLow, writeHigh;
    uint32_t sizeHigh, sizeLow;
    uint32_t reserved0, reserved1;
    char16_t name[260];
    char16_t alternateName[14];
};
static_assert(sizeof(Win32FindData) == 592, "the stored search record has a fixed size");

// The record of data with a wide name (cut at 259 units; Linux names are at most 255 bytes, each
// byte at most one unit, so a real name always fits). All bytes are set, padding-free.
Win32FindData ToWin32FindData(const FindData& data, std::u16string_view name);
// Back from a stored record (name excluded); false when the blob is too short.
bool FromWin32FindData(const void* blob, size_t size, FindData& data);

class DirSearch {
public:
    DirSearch() = default;
    ~DirSearch() { Close(); }
    DirSearch(const DirSearch&) = delete;
    DirSearch& operator=(const DirSearch&) = delete;

    // pattern is a folder path, "/", and a wildcard name. False when the folder cannot be read or
    // nothing matches.
    bool First(const std::string& pattern, FindData& out);
    bool Next(FindData& out);
    void Close();
    bool IsOpen() const { return dir_ != nullptr; }

private:
    DIR* dir_ = nullptr;
    std::string wildcard_;
};

// The names of one folder in the directory's order, "." and ".." left out, nothing looked up.
class DirReader {
public:
    DirReader() = default;
    ~DirReader() { Close(); }
    DirReader(const DirReader&) = delete;
    DirReader& operator=(const DirReader&) = delete;

    // False with errno set when the folder cannot be read.
    bool Open(const std::string& folder);
    // The next name (valid until the next call or Close), null at the end; Error() then tells
    // whether the reading failed.
    const char* Next();
    int Error() const { return error_; }
    // The open folder, for look-ups relative to it (-1 when none is open).
    int Fd() const { return dir_ ? ::dirfd(dir_) : -1; }
    bool IsOpen() const { return dir_ != nullptr; }
    void Close();

private:
    DIR* dir_ = nullptr;
    int error_ = 0;
};

// The dirFd of the calls below that makes a relative name start from the working folder (and an
// absolute one be taken as it is).
inline constexpr int kWorkingFolderFd = -100;

// The attribute bits of the entry name in the folder open as dirFd (not following a link):
// DIRECTORY for folders, REPARSE_POINT for links, READONLY without the owner's write bit, HIDDEN for
// a leading dot, NORMAL when no other bit applies. Fills data's size and times too.
bool StatEntry(int dirFd, const std::string& name, FindData& data);
// As StatEntry, but a symbolic link is described by its target (so a linked folder is a folder)
// with REPARSE_POINT added; a link whose target is missing keeps its own description. One statx
// for anything but a link, two for a link. mode and mountId are filled too.
bool StatEntryThroughLink(int dirFd, const std::string& name, FindData& data);

}  // namespace platform
