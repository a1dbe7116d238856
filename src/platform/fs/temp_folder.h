#pragma once
// The program's per-run temporary folder: one private folder made for each run
// ("<parent>/TarXXXXXX", mode 0700) in one atomic step, and at exit exactly that tree removed.
//
// The parent is a folder the user configured when it exists, else the system's temporary folder,
// else the per-user cache folder, so temporary files never land in whatever the current folder is.
// A configured parent is never emptied: only the run folder made inside it is ever removed.

#include "platform/fs/path_kind.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// $TMPDIR when it is an absolute path to an existing folder, else "/tmp" when that is a folder;
// empty when neither is. No trailing "/".
std::u16string SystemTempFolder();

// $XDG_CACHE_HOME (default ~/.cache) / "tarnwick software" / "Tarnwick2", each missing level made
// (the program's levels with mode 0700); empty when it can neither be found nor made.
std::u16string UserCacheFolder();

// Makes the folder when it is missing (mode 0700); true when it is (now) a folder.
bool EnsureFolder(const std::u16string& path);

// Makes "<parent>/<prefix>XXXXXX" with mkdtemp (mode 0700, nobody else can take the name between
// choosing and making it). Empty when parent is empty or the folder cannot be made there.
std::u16string MakeUniqueFolder(const std::u16string& parent, std::string_view prefix);

// Makes a new empty file "<folder>/<prefix>XXXXXX" exclusively (mkstemp, mode 0600). Empty when
// folder is empty or the file cannot be made there.
std::u16string MakeUniqueFile(const std::u16string& folder, std::string_view prefix);

// The run folder with the prefix "Tar": inside preferredParent when that names an existing folder,
// else inside SystemTempFolder(), else inside UserCacheFolder() (made only then). Empty when none
// of them works.
std::u16string MakeRunFolder(const std::u16string& preferredParent = {});
// The run folder in the first of the parents where it can be made; empty ones are skipped.
std::u16string MakeRunFolderIn(const std::vector<std::u16string>& parents);

// Removes the folder and everything below it, depth first. Symbolic links are removed as
// themselves, never followed, and the walk holds each folder open by descriptor, so a folder
// swapped for a link while the walk runs is not entered. Refuses (false, nothing removed) a path
// that is a link, not a folder, or a folder of another user. True when the folder is gone (also
// when it did not exist).
bool RemoveTree(const std::u16string& folder);

// Deletes an absolute path for good: a file or a link itself, or a folder with everything below
// it, walked as RemoveTree walks (links never followed) but whoever owns it, and without entering
// another file system mounted inside (that part stays, so the call fails). False with errno set
// when anything is left.
bool RemoveEntry(const std::string& path);
// Makes one folder with these permission bits (before the umask); false with errno set when it
// cannot be made (EEXIST when the name is taken).
bool MakeFolder(const std::string& path, unsigned mode);
// Removes a folder only when it is empty; false with errno set when it is not removed.
bool RemoveEmptyFolder(const std::string& path);
// Removes a file, or a link as itself (never a folder); false with errno set when it is not removed.
bool RemoveFile(const std::string& path);

}  // namespace platform
