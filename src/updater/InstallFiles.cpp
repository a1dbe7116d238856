/*
 * Does the disk work of an installation: checks names, makes folders, puts files in place and
 * clears what an interrupted run left. A name must pass InstallRelativePath first, because the
 * other functions simply join root and relative with a slash and do not look for ".." themselves.
 * MakeParentFolders and PlainFileAt walk such a path folder by folder, so that a link in the
 * middle is noticed and not just one at the end. PutFileInPlace and CopyOverFile share ReadAll but
 * differ in what a failure leaves behind.
 */
#include "updater/InstallFiles.h"

#include <cerrno>

#include "platform/fs/atomic_file.h"
#include "platform/fs/file.h"
#include "platform/fs/find.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/temp_folder.h"
#include "platform/text/utf.h"
#include "platform/process/process.h"

namespace updater {

namespace {

// Calls step(source bytes) for the whole file; false when it cannot be read whole or step refuses.
template <typename Step>
bool ReadAll(const std::string& source, Step&& step)
{
    platform::File in;
    if (!in.OpenRegularNoFollow(source, false)) return false;
    // Reads in blocks of 64 KiB, so memory use does not grow with the file. An empty file succeeds
    // without a single call of step.
    std::string block(1 << 16, '\0');
    for (;;) {
        const int64_t n = in.Read(block.data(), block.size());
        if (n < 0) return false;
        if (n == 0) return true;
        if (!step(std::string_view(block.data(), static_cast<size_t>(n)))) return false;
    }
}

bool IsTagChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// True for an empty string, so callers must fix the length themselves.
bool AllTagChars(std::string_view s)
{
    for (char c : s)
        if (!IsTagChar(c)) return false;
    return true;
}

void RemovePartFiles(const std::string& folder, std::vector<std::string>& removed, int depth)
{
    // The install folder is depth 0; folders nested deeper than 64 levels are left as they are,
    // which bounds the recursion.
    if (depth > 64) return;
    platform::DirReader dir;
    if (!dir.Open(folder)) return;
    // The names are collected and the folder closed before anything is removed or entered: removal
    // cannot disturb the listing, and the recursion holds no chain of open folders.
    std::vector<std::string> names;
    while (const char* entry = dir.Next()) names.emplace_back(entry);
    dir.Close();
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        platform::PathStatus st;
        if (!platform::EntryStatusOf(path, st)) continue;
        // The status is that of the entry itself, so a link is neither a folder nor a regular file
        // here and is left alone.
        if (st.IsDirectory()) {
            RemovePartFiles(path, removed, depth + 1);
        } else if (st.IsRegular() && st.uid == platform::process::CurrentUserId() && IsPartName(name) && platform::RemoveFile(path)) {
            removed.push_back(path);
        }
    }
}

}  // namespace

bool IsPartName(std::string_view name)
{
    constexpr std::string_view suffix = ".part";
    // At least one character of the file's own name, a point, the 6-character tag, ".part".
    if (name.size() < 1 + 1 + 6 + suffix.size() || !name.ends_with(suffix)) return false;
    // For "a.txt.Ab12Cd.part" (17 characters) this is 17 - 5 - 6 = 6: the tag is at 6 to 11 and
    // the point at 5. The size test above keeps tagStart at 2 or more, so the index below is
    // valid.
    const size_t tagStart = name.size() - suffix.size() - 6;
    return name[tagStart - 1] == '.' && AllTagChars(name.substr(tagStart, 6));
}

bool IsWorkFolderName(std::string_view name)
{
    // Nine is "UPD" plus the six tag characters; the exact length is what limits the tag.
    return name.size() == 9 && name.starts_with("UPD") && AllTagChars(name.substr(3));
}

std::vector<std::string> RemoveLeftovers(const std::string& installFolder, const std::string& temp)
{
    std::vector<std::string> removed;
    // An empty folder name skips its half of the work; without this test the paths would start at
    // the root of the file system.
    if (!installFolder.empty()) RemovePartFiles(installFolder, removed, 0);
    platform::DirReader dir;
    if (temp.empty() || !dir.Open(temp)) return removed;
    std::vector<std::string> names;
    while (const char* entry = dir.Next()) names.emplace_back(entry);
    dir.Close();
    for (const std::string& name : names) {
        if (!IsWorkFolderName(name)) continue;
        const std::string path = temp + "/" + name;
        platform::PathStatus st;
        // RemoveTree itself refuses a link and a folder of another user.
        if (platform::EntryStatusOf(path, st) && st.IsDirectory() && st.uid == platform::process::CurrentUserId() &&
            platform::RemoveTree(platform::Utf8ToUtf16(path)))
            removed.push_back(path);
    }
    return removed;
}

std::optional<std::string> InstallRelativePath(std::u16string_view name)
{
    std::u16string path(name);
    for (char16_t& c : path)
        if (c == u'\\') c = u'/';
    // Tested after the backslashes are turned, so "\x" is refused as absolute just like "/x".
    if (path.empty() || path.front() == u'/') return std::nullopt;
    size_t start = 0;
    // Runs one step past the end so that the last part is checked like the others. "a/b" checks
    // "a" at 1 and "b" at 3; "a//b" and "a/" both give an empty part at 2 and are refused.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size()) {
            const char16_t c = path[i];
            if (c < 0x20 || c == 0x7F || c == u':') return std::nullopt;
            if (c != u'/') continue;
        }
        const std::u16string_view part(path.data() + start, i - start);
        if (part.empty() || part == u"." || part == u"..") return std::nullopt;
        start = i + 1;
    }
    return platform::Utf16ToUtf8(path);
}

// For "a/b/c.txt" this handles root/a, then root/a/b, and leaves the file itself alone. made lists
// outer folders before inner ones, so undoing goes backwards; after a failure it still holds those
// already made.
bool MakeParentFolders(const std::string& root, const std::string& relative, std::vector<std::string>& made)
{
    size_t slash = relative.find('/');
    while (slash != std::string::npos) {
        const std::string folder = root + "/" + relative.substr(0, slash);
        platform::PathStatus st;
        if (platform::EntryStatusOf(folder, st)) {
            if (!st.IsDirectory()) return false;  // a file, or a link that could lead anywhere
        } else if (errno == ENOENT && platform::MakeFolder(folder, 0755)) {
            made.push_back(folder);
        } else {
            return false;
        }
        slash = relative.find('/', slash + 1);
    }
    return true;
}

bool PlainFileAt(const std::string& root, const std::string& relative, bool& exists)
{
    exists = false;
    size_t slash = relative.find('/');
    while (slash != std::string::npos) {
        platform::PathStatus st;
        // A missing folder on the way means the file is missing too: false, with exists still
        // false.
        if (!platform::EntryStatusOf(root + "/" + relative.substr(0, slash), st)) return false;
        if (!st.IsDirectory()) {
            exists = true;  // something that is not a folder stands in the way
            return false;
        }
        slash = relative.find('/', slash + 1);
    }
    platform::PathStatus st;
    if (!platform::EntryStatusOf(root + "/" + relative, st)) return false;
    exists = true;
    return st.IsRegular();
}

bool PutFileInPlace(const std::string& source, const std::string& target, int mode)
{
    platform::AtomicFile out;
    if (!out.Open(target)) return false;
    if (mode >= 0 && !out.SetMode(static_cast<unsigned>(mode))) return false;
    if (!ReadAll(source, [&out](std::string_view bytes) { return out.Write(bytes); })) {
        // A read or write that breaks off must not reach Commit, which would put a partial file in
        // place.
        out.Abort();
        return false;
    }
    return out.Commit();
}

// Writes into the existing file, unlike PutFileInPlace. It is cut to length 0 before the source is
// opened, so a false result can leave target empty or incomplete.
bool CopyOverFile(const std::string& source, const std::string& target)
{
    platform::File out;
    if (!out.OpenRegularNoFollow(target, true) || !out.SetLength(0)) return false;
    // A short write counts as a failure and ends the copy.
    const bool ok = ReadAll(source, [&out](std::string_view bytes) {
        return out.Write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
    });
    return ok && out.DataSync();
}

}  // namespace updater
