/*
 * Lists processes with their executable paths, picks out another running copy of the program from
 * that list, and edits UTF-16 paths. The search takes the ids, turns them into entries, and
 * accepts a process only when both its file name and the owner of the hand-over socket match. The
 * fixed-buffer path helpers work on a std::u16string copy and write back through one
 * bounds-checked store, so a result that is too long leaves the buffer as it was.
 */
#include "libqz/qzProcess.h"

#include <algorithm>

#include "platform/process/instance.h"
#include "platform/process/process.h"
#include "platform/text/utf.h"

namespace libqz {

namespace {

constexpr std::u16string_view kProgramName = u"Tarnwick2";

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    // Only A to Z are folded; other letters must match exactly.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    // The sizes are compared first because std::equal reads as many units from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// The buffer must hold a terminating zero, since the length is found by scanning for it.
std::u16string_view Held(const char16_t (&buffer)[qzMaxPath])
{
    return {buffer, std::char_traits<char16_t>::length(buffer)};
}

bool Store(char16_t (&dest)[qzMaxPath], std::u16string_view text)
{
    // One unit is kept for the terminator, so 259 units fit and 260 are refused before anything is
    // written.
    if (text.size() >= qzMaxPath) return false;
    std::copy(text.begin(), text.end(), dest);
    dest[text.size()] = 0;
    return true;
}

}  // namespace

size_t qzEnumProcessIds(std::vector<uint32_t>& ids)
{
    ids = platform::process::ListProcessIds();
    return ids.size();
}

bool qzGetProcessList(std::vector<qzProcessEntry>& list, const std::vector<uint32_t>& ids)
{
    list.assign(ids.size(), {});
    for (size_t i = 0; i < ids.size(); ++i) {
        list[i].id = ids[i];
        const auto path = platform::process::ExecutablePath(ids[i]);
        // The entry keeps its id with empty strings, so list[i] still belongs to ids[i], and an
        // empty name can't match in the search.
        if (!path) continue;
        list[i].path = platform::Utf8ToUtf16(*path);
        // Without a slash, npos + 1 wraps to 0 and the whole path becomes the name.
        list[i].name = list[i].path.substr(list[i].path.find_last_of(u'/') + 1);
    }
    return true;
}

std::optional<qzRunningInstance> qzFindRunningInstance(uint32_t selfPid, const std::string& instanceFolder)
{
    std::vector<uint32_t> ids;
    if (qzEnumProcessIds(ids) == 0) return std::nullopt;
    std::vector<qzProcessEntry> list;
    qzGetProcessList(list, ids);
    for (const qzProcessEntry& entry : list) {
        if (entry.id == selfPid || !EqualsIgnoringAsciiCase(entry.name, kProgramName)) continue;
        // Its "main window" is the hand-over socket, and it must be that process's own.
        const std::string socketPath = platform::process::InstanceSocketPath(instanceFolder, platform::process::InstanceName());
        pid_t owner = 0;
        // The name alone doesn't decide: the pid reported for the socket must equal this entry's
        // id.
        if (!instanceFolder.empty() && platform::process::ProbeInstance(socketPath, &owner) &&
            static_cast<uint32_t>(owner) == entry.id)
            return qzRunningInstance{entry.id, socketPath};
        // Another user's copy, or one that serves elsewhere, is not ours: look on.
    }
    return std::nullopt;
}

std::optional<qzRunningInstance> qzFindRunningInstance()
{
    return qzFindRunningInstance(platform::process::CurrentProcessId(), platform::process::InstanceFolder());
}

bool qzCopyPath(char16_t (&dest)[qzMaxPath], std::u16string_view source) { return Store(dest, source); }

void qzPathAppend(std::u16string& path, std::u16string_view name)
{
    // An empty path gets a slash too, so "" and "a" give "/a".
    if (path.empty() || path.back() != u'/') path.push_back(u'/');
    path.append(name);
}

bool qzPathAppend(char16_t (&path)[qzMaxPath], std::u16string_view name)
{
    std::u16string joined(Held(path));
    qzPathAppend(joined, name);
    return Store(path, joined);
}

bool qzRemoveFileSpec(std::u16string& path)
{
    const size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string::npos) return false;
    // "/a/b" has its last slash at 2 and becomes "/a"; "/a/" also becomes "/a".
    const size_t keep = slash == 0 ? 1 : slash;  // "/name" leaves the root
    if (keep >= path.size()) return false;       // "/" alone: nothing to cut
    path.resize(keep);
    return true;
}

bool qzRemoveFileSpec(char16_t (&path)[qzMaxPath])
{
    std::u16string text(Held(path));
    if (!qzRemoveFileSpec(text)) return false;
    return Store(path, text);
}

}  // namespace libqz
