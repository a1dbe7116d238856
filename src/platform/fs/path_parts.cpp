/*
 * Splits paths as plain text, resolves links through realpath and draws random names; only
 * ResolvedPath looks at the file system.
 */
#include "platform/fs/path_parts.h"

#include <climits>
#include <cstdlib>
#include <random>

namespace platform {

std::string ParentFolder(std::string_view path)
{
    // A trailing slash counts as a separator: "/a/b/" gives "/a/b", not "/a".
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string_view WithoutTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string ResolvedPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
}

std::string RandomTag(size_t length)
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 gen{std::random_device{}()};
    // Both bounds are inclusive and sizeof counts the closing NUL: 63 - 2 = 61, the index of the
    // last of 62 characters.
    std::uniform_int_distribution<int> pick(0, sizeof(kChars) - 2);
    std::string tag(length, '0');
    for (char& c : tag) c = kChars[pick(gen)];
    return tag;
}

}  // namespace platform
