#pragma once
// The in-process announcement of changes the program makes to the file system itself (the shell's
// change notification): listeners registered here hear of each rename or delete as it happens.
// Folder watching reaches further (inotify); this covers the program's own operations at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Event numbers as the design names them.
inline constexpr uint32_t SHCNE_RENAMEITEM = 0x00000001;
inline constexpr uint32_t SHCNE_CREATE = 0x00000002;
inline constexpr uint32_t SHCNE_DELETE = 0x00000004;
inline constexpr uint32_t SHCNE_MKDIR = 0x00000008;
inline constexpr uint32_t SHCNE_RMDIR = 0x00000010;
inline constexpr uint32_t SHCNE_UPDATEDIR = 0x00001000;
inline constexpr uint32_t SHCNE_UPDATEITEM = 0x00002000;

// path and newPath are bytes; newPath is empty for events with one path.
using ChangeListener = std::function<void(uint32_t event, const std::string& path, const std::string& newPath)>;

// Returns an id for RemoveChangeListener. Listeners are called on the announcing thread, outside
// the registry's lock, in registration order.
int AddChangeListener(ChangeListener listener);
void RemoveChangeListener(int id);
void AnnounceChange(uint32_t event, const std::string& path, const std::string& newPath = {});

}  // namespace platform
