#pragma once
// The freedesktop Trash: the home trash ($XDG_DATA_HOME/Trash) for files on the home folder's file
// system, else the top-directory trash of the file's own file system ($topdir/.Trash/$uid when an
// administrator made a sticky .Trash, else $topdir/.Trash-$uid). A file that cannot be trashed
// stays where it is: there is never a silent fallback to deleting it.

#include <cstddef>
#include <string>
#include <vector>

namespace platform::shell {

struct TrashEntry {
    std::string trashDir;      // the trash folder holding files/ and info/
    std::string name;          // name inside files/
    std::string originalPath;  // absolute path the item had
    std::string deletionDate;  // "YYYY-MM-DDThh:mm:ss", local time, as written
};

std::string HomeTrashDir();

// Longest name (in bytes) an item keeps inside files/, leaving room for ".trashinfo" and a number.
inline constexpr size_t kMaxTrashedName = 200;
// name cut to at most limit bytes at a character boundary, keeping its extension.
std::string ShortenName(const std::string& name, size_t limit);

// Moves an absolute path (file, folder or link; trailing slashes name the folder itself) into the
// trash; false with errno set on failure.
// trashedName receives the name chosen inside files/ (the original name, or "name.N" on a clash).
bool MoveToTrash(const std::string& path, std::string* trashedName = nullptr, std::string* trashDir = nullptr);

// The items of the home trash and of the top-directory trashes of every drive, each trash in
// info-file name order; entries whose file is missing from files/ are left out, and so are those
// whose path holds a NUL or a ".." step or lies outside the trash's top directory.
std::vector<TrashEntry> ListTrash();
std::vector<TrashEntry> ListTrashDir(const std::string& trashDir, const std::string& topDir);

}  // namespace platform::shell
