#pragma once
// The freedesktop Trash: the home trash ($XDG_DATA_HOME/Trash) for files on the home folder's file
// system, else the top-directory trash of the file's own file system ($topdir/.Trash/$uid when an
// administrator made a sticky .Trash, else $topdir/.Trash-$uid). A file that cannot be trashed
// stays where it is: there is never a silent fallback to deleting it.

#include <cstddef>
#include <optional>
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

// The user's trash folders that exist, each once: the home trash, then the top-directory trashes
// ($topdir/.Trash/$uid, $topdir/.Trash-$uid) of every drive.
std::vector<std::string> TrashDirs();
// Empties trash folders: everything inside their files/ and info/ and their directorysizes file.
// Only real folders of the user's own are emptied (a link in their place is left alone); links
// inside are removed as links, never followed, and folders inside that lack the owner's rights get
// them so their contents can go. False when anything could not be removed; the rest still goes.
bool EmptyTrash(const std::vector<std::string>& trashDirs);

// The top directories whose trashes the listing and emptying read instead of the drives' mount
// points (tests); nothing: the mount points again.
void SetTrashTopDirs(std::optional<std::vector<std::string>> topDirs);
std::vector<TrashEntry> ListTrashDir(const std::string& trashDir, const std::string& topDir);
// One item of a trash by its name inside files/, as ListTrashDir lists it; nothing when the name is
// not one plain name, the item is missing, or its information is unusable.
std::optional<TrashEntry> ReadTrashEntry(const std::string& trashDir, const std::string& name,
                                         const std::string& topDir = "/");

// Deletes an item of a trash for good: its entry in files/ (a folder whole, links as themselves,
// as RemoveEntry does) and then its information file. False with errno set when anything is left;
// the information stays as long as the item does.
bool DeleteFromTrash(const std::string& trashDir, const std::string& name);
// Puts an item of a trash back at the place its information names, then drops the information.
// Never replaces: EEXIST when that name is taken, ENOENT when the item, its information or the
// folder it came from is gone, EXDEV when the place now lies on another file system. restoredTo
// receives the place.
bool RestoreFromTrash(const std::string& trashDir, const std::string& name, std::string* restoredTo = nullptr,
                      const std::string& topDir = "/");

}  // namespace platform::shell
