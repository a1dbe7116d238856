#pragma once
// The file steps of an installation: which names may be installed at all, making the folders of a
// path inside the install folder, and putting a file in place whole or not at all.
//
// Names come from the update server, so each is checked before anything is fetched: it must stay
// inside the install folder. On the way to a file, a symbolic link is never followed: a link
// planted in the install folder cannot redirect a write elsewhere.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// The name as a relative path below the install folder ("\" read as "/"), or nothing when it is
// empty, absolute, has an empty, "." or ".." part, a colon (drive letters) or a control character.
std::optional<std::string> InstallRelativePath(std::u16string_view name);

// Makes the missing folders between root and the parent of root/relative (mode 0755 before the
// umask), appending each folder made to made. False when a part is a symbolic link or not a
// folder, or a folder cannot be made.
bool MakeParentFolders(const std::string& root, const std::string& relative, std::vector<std::string>& made);

// Whether root/relative names a regular file reached through folders only (no symbolic link on
// the way nor at the end); exists is set when something exists there, or something other than a
// folder stands on the way to it.
bool PlainFileAt(const std::string& root, const std::string& relative, bool& exists);

// Copies source over target through a temporary beside it, synced and renamed, so target is either
// its old content or the whole new one. mode: the permission bits to give (negative: keep those of
// a replaced file, the umask's for a new one).
bool PutFileInPlace(const std::string& source, const std::string& target, int mode = -1);

// Whether name is one this updater makes for a file on its way into place: "<name>.<6 letters or
// digits>.part".
bool IsPartName(std::string_view name);
// Whether name is one of its work folders: "UPD" and 6 letters or digits.
bool IsWorkFolderName(std::string_view name);
// Removes what a killed run of the updater left: "*.XXXXXX.part" files of this user below the
// install folder (links are not followed) and this user's "UPD" work folders in temp. Nothing
// else is touched. Call only while no other updater runs. The names removed, for the log.
std::vector<std::string> RemoveLeftovers(const std::string& installFolder, const std::string& temp);

// Copies source over the existing regular file target (a link is not followed), synced. False on
// any failure.
bool CopyOverFile(const std::string& source, const std::string& target);

}  // namespace updater
