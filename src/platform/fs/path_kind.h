#pragma once
// What a path names. Symbolic links are followed: a configured or typed path may well be a link to
// the folder or file the user means. Narrow paths are bytes as the file system names them.

#include <string>

namespace platform {

bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);

// Wide forms; an empty path names nothing.
bool PathExists(const std::u16string& path);
bool IsFolder(const std::u16string& path);
bool IsRegularFile(const std::u16string& path);

}  // namespace platform
