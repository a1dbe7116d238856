#pragma once
// Small helpers on byte paths shared by the file layer.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The folder part of a path: "." for a bare name, "/" for an item of the root.
std::string ParentFolder(std::string_view path);

// The path without its trailing slashes; one of slashes only stays "/". The result looks into the
// argument's characters.
std::string_view WithoutTrailingSlashes(std::string_view path);

// The absolute path with every link, "." and ".." resolved; empty (errno set) when some part of it
// cannot be looked at.
std::string ResolvedPath(const std::string& path);

// Letters and digits drawn at random, for the temporary names of files being written.
std::string RandomTag(size_t length = 8);

}  // namespace platform
