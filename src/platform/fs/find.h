#pragma once
// Directory search with a wildcard, the way the design walks folders: the entries of one folder
// whose names match a pattern ("*" and "?", ASCII letters matched without regard to case, "*.*"
// meaning every name), "." and ".." included. Symbolic links are reported as themselves, never
// followed.

#include <cstdint>
#include <dirent.h>
#include <string>

namespace platform {

struct FindData {
    std::string name;      // bytes as the file system names it
    uint32_t attributes = 0;  // FILE_ATTRIBUTE_* bits (see FileAttributes)
    uint64_t size = 0;
    // Times as 100-nanosecond units since 1601-01-01 UTC; creation is the birth time where the file
    // system keeps one, else the modification time.
    int64_t creationTime = 0, accessTime = 0, writeTime = 0;
};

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

// The attribute bits of the entry name in the folder open as dirFd (not following a link):
// DIRECTORY for folders, REPARSE_POINT for links, READONLY without the owner's write bit, HIDDEN for
// a leading dot, NORMAL when no other bit applies. Fills data's size and times too.
bool StatEntry(int dirFd, const std::string& name, FindData& data);

}  // namespace platform
