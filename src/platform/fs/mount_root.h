#pragma once
// Whether a path is the root of a file system: "/" or a mount point (the Linux counterpart of a
// drive or share root).

#include <string_view>

namespace platform {

// True for "/" and for a folder that is the root of a mounted file system; false for a folder below
// one, for anything that is not a folder and for paths that cannot be asked about.
bool IsFileSystemRoot(std::u16string_view path);

}  // namespace platform
