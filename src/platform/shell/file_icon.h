#pragma once
// Icon theme names and overlay codes of file-system objects, for the system image list's indexes.
// Names come from the object's kind and its name alone (the MIME database's name rules): nothing
// is read from a file's content, so a listing of a slow mount costs one stat per object. Any thread.

#include <cstdint>
#include <string>

namespace platform::shell {

// The overlay codes the views draw over an icon.
enum class IconOverlay : int32_t { kNone = 0,
                                   kLink = 1,
                                   kReadOnly = 2,
                                   kUnreadable = 3 };

// The icon name of path (bytes, links followed): a special folder's own name ("user-home",
// "user-desktop", "folder-music", ...), "folder" for other folders, else the type's icon by the
// last component's name; empty when the type has no icon name. A path that does not exist is
// named by its last component as a file.
std::u16string IconNameForPath(const std::string& path);
// The icon name of a folder that the user's folders give a picture of their own; empty otherwise.
std::u16string SpecialFolderIconName(const std::string& path);

// The overlay of path, not following a last link: a symbolic link or a ".desktop" link is kLink;
// an object the user may not read is kUnreadable, one the user may read but not change is
// kReadOnly; anything else, and a path that cannot be examined, kNone.
IconOverlay OverlayForPath(const std::string& path);

}  // namespace platform::shell
