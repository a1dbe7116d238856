/*
 * Cuts paths and listing lines into parts by searching for separators, and keeps the last FTP
 * reply. Two separator rules live side by side: SplitAtLastSlash and CopyParentPath accept both
 * slashes, while SplitPath3, SplitPath2 and FindExtension know only "/", so they are not
 * interchangeable. The reply is the only state shared between calls.
 */
#include "core/base/TwkUtil_Path.h"

namespace twk::util {

namespace {

constexpr size_t kNoPos = std::u16string_view::npos;

size_t LastSeparator(std::u16string_view path) { return path.find_last_of(u"/\\"); }

// One per thread, so sessions on different threads do not overwrite each other's reply; it must be
// read on the thread that stored it.
thread_local std::u16string t_lastFtpResponse;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// The result is true in every case. A path ending in a separator, such as "a/b/", gives itself as
// the folder and an empty name.
bool SplitAtLastSlash(std::u16string_view path, std::u16string& folder, std::u16string& name)
{
    const size_t sep = LastSeparator(path);
    if (sep == kNoPos) {
        name = std::u16string(path);
        return true;
    }
    folder = std::u16string(path.substr(0, sep + 1));
    name = std::u16string(path.substr(sep + 1));
    return true;
}

bool SplitPath3(std::u16string_view path, std::u16string& folder, std::u16string& base, std::u16string& ext)
{
    if (path.empty()) return false;
    const size_t sep = path.rfind(u'/');
    const std::u16string_view dir = sep == kNoPos ? std::u16string_view() : path.substr(0, sep + 1);
    const std::u16string_view name = sep == kNoPos ? path : path.substr(sep + 1);
    const size_t dot = name.rfind(u'.');
    // The name is still a view into the path here, so the path must not be a view of the string
    // passed as folder.
    folder = std::u16string(dir);
    // "/a/b.tar.gz" gives "/a/", "b.tar" and ".gz"; a name ending in a point gets "." as its
    // extension.
    if (dot == kNoPos || dot == 0) {
        base = std::u16string(name);
        ext.clear();
    } else {
        base = std::u16string(name.substr(0, dot));
        ext = std::u16string(name.substr(dot));
    }
    return true;
}

bool SplitPath2(std::u16string_view path, std::u16string& folder, std::u16string& fileName)
{
    std::u16string base, ext;
    if (!SplitPath3(path, folder, base, ext)) return false;
    fileName = base + ext;
    return true;
}

// The result points into the path and lives no longer than its text. Unlike in SplitPath3, a
// leading point counts: ".profile" is all extension.
std::u16string_view FindExtension(std::u16string_view path)
{
    const size_t sep = path.rfind(u'/');
    const std::u16string_view name = sep == kNoPos ? path : path.substr(sep + 1);
    const size_t dot = name.rfind(u'.');
    return dot == kNoPos ? std::u16string_view() : name.substr(dot);
}

void SlashesToBackslashes(std::u16string& text)
{
    for (char16_t& c : text)
        if (c == u'/') c = u'\\';
}

// "/a/b/" gives "/a/" and 3, so a folder path with a closing separator still yields its parent.
// The path may point into the output, since the new text is built before it is assigned.
size_t CopyParentPath(std::u16string& out, const char16_t* path)
{
    if (!path) {
        out.clear();
        return 0;
    }
    const std::u16string_view p(path);
    if (p.size() < 2) return 0;
    // The last separator that is not the final character.
    const size_t sep = p.substr(0, p.size() - 1).find_last_of(u"/\\");
    if (sep == kNoPos) return 0;
    out = std::u16string(p.substr(0, sep + 1));
    return out.size();
}

std::u16string EscapeWildcardBrackets(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'[') out += u'\\';
        out += c;
    }
    return out;
}

// Words already in the vector stay. Only the space character separates, so a tab remains part of a
// word.
bool SplitByBlanks(std::u16string_view line, std::vector<std::u16string>& words)
{
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t start = line.find_first_not_of(u' ', pos);
        if (start == kNoPos) break;
        size_t end = line.find(u' ', start);
        if (end == kNoPos) end = line.size();
        words.emplace_back(line.substr(start, end - start));
        pos = end;
    }
    return true;
}

bool ParsePermissionString(std::u16string_view text, uint32_t& mode)
{
    if (text.size() < 10) return false;
    static constexpr char16_t kLetters[9] = {u'r', u'w', u'x', u'r', u'w', u'x', u'r', u'w', u'x'};
    uint32_t bits = 0;
    // The first letter maps to 0x100 and the ninth to 1. A character other than the one expected
    // at its place, "-" or "s" for instance, leaves its bit clear.
    for (size_t i = 0; i < 9; ++i)
        if (text[i + 1] == kLetters[i]) bits |= 0x100u >> i;
    mode = bits;
    return true;
}

void SetLastFtpResponse(std::u16string_view reply) { t_lastFtpResponse = std::u16string(reply); }

// The reply is handed over even when the code is -1. "226 Done" gives 226, but a bare "226" gives
// -1, as at least four characters are required.
int32_t GetFtpReplyCode(std::u16string& reply)
{
    reply = t_lastFtpResponse;
    // A reply without three leading digits has no code; reading other characters as digits would
    // make one up.
    if (reply.size() < 4 || !IsDigit(reply[0]) || !IsDigit(reply[1]) || !IsDigit(reply[2])) return -1;
    return (reply[0] - u'0') * 100 + (reply[1] - u'0') * 10 + (reply[2] - u'0');
}

}  // namespace twk::util
