#pragma once
// Process list, the search for another running copy of the program, and path-buffer helpers.
//
// Paths are never cut: the helpers over the fixed 260-unit buffers fail (false, buffer unchanged)
// when a result would not fit, and the std::u16string forms have no limit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace libqz {

inline constexpr size_t qzMaxPath = 260;

struct qzProcessEntry {
    uint32_t id = 0;
    std::u16string path;  // full executable path; empty when the process cannot be read
    std::u16string name;  // its file name
};

// The running processes' ids; returns the count.
size_t qzEnumProcessIds(std::vector<uint32_t>& ids);
// One entry per id, in the order of the ids.
bool qzGetProcessList(std::vector<qzProcessEntry>& list, const std::vector<uint32_t>& ids);

// Another running copy: its process and the socket of its main window's hand-over.
struct qzRunningInstance {
    uint32_t pid = 0;
    std::string socketPath;
};
// The first other process whose file name is "Tarnwick2" (any case), found when its hand-over
// socket in the instance folder answers from that very process; only that process is examined.
std::optional<qzRunningInstance> qzFindRunningInstance();
std::optional<qzRunningInstance> qzFindRunningInstance(uint32_t selfPid, const std::string& instanceFolder);

bool qzCopyPath(char16_t (&dest)[qzMaxPath], std::u16string_view source);
// Adds "/" unless the path ends with one, then the name.
bool qzPathAppend(char16_t (&path)[qzMaxPath], std::u16string_view name);
void qzPathAppend(std::u16string& path, std::u16string_view name);
// Cuts at the last "/" (removing it and what follows; the root "/" stays); false, unchanged, when
// there is nothing to cut.
bool qzRemoveFileSpec(char16_t (&path)[qzMaxPath]);
bool qzRemoveFileSpec(std::u16string& path);

}  // namespace libqz
