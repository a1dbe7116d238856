#pragma once
// Item-id lists: the program's binary name of a place in the shell namespace.
//
// A list is a run of ids, each [2-byte little-endian size][kind][payload] where the size counts
// itself, ended by a 2-byte zero. Kinds:
//   VirtualRoot  16-byte class id (computer, Trash, network, home)
//   MountRoot    the mount point's path bytes ("/", "/home", ...)
//   Directory    one name (bytes, no "/")
//   File         one name (bytes, no "/")
// The empty list is the desktop. A path's canonical list is [computer][deepest mount root][names].
// Lists are plain malloc'd buffers so that callers may hand them around like the design's lists;
// inside this layer they are handled as byte strings without the terminator.
//
// Every list that comes from outside (text, clipboard, a file) goes through DecodeItemIdList or
// ValidateFraming, which reject truncated, oversized and malformed lists.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

using PIDL = uint8_t*;
using PCIDL = const uint8_t*;

enum class IdKind : uint8_t { VirtualRoot = 1,
                              MountRoot = 2,
                              Directory = 3,
                              File = 4 };
enum class VirtualRoot : uint8_t { Computer,
                                   Trash,
                                   Network,
                                   Home };

using ClassId = std::array<uint8_t, 16>;

// Sizes of the encoding.
inline constexpr size_t kIdHeaderSize = 3;      // size field + kind byte
inline constexpr size_t kMaxNameBytes = 255;    // one file name
inline constexpr size_t kMaxMountBytes = 4095;  // one mount path
inline constexpr size_t kMaxListBytes = 32768;  // a whole list, terminator excluded

const ClassId& VirtualRootClassId(VirtualRoot root);
std::optional<VirtualRoot> VirtualRootFromClassId(std::string_view bytes16);
// "{20D04FE0-3AEA-1069-A2D8-08002B30309D}" style text of a virtual root's class id, and back.
std::string VirtualRootGuidText(VirtualRoot root);
std::optional<VirtualRoot> VirtualRootFromGuidText(std::string_view text);

// One id as a byte string (size field included).
std::string MakeId(IdKind kind, std::string_view payload);
std::string MakeRootId(VirtualRoot root);

// A decoded id; payload views the list's bytes.
struct IdView {
    IdKind kind;
    std::string_view payload;
    std::string_view bytes;  // the whole id
};

// Checks the framing of bytes[0..available) and every id's payload rules; returns the list size
// without the terminator, or nothing when the list is truncated, oversized or malformed.
std::optional<size_t> ValidateFraming(const uint8_t* data, size_t available);
// Validated copy of an outside list into a new malloc'd list (terminator added); null when invalid.
PIDL DecodeItemIdList(const uint8_t* data, size_t available);
// Splits validated list bytes (no terminator) into ids; nothing when malformed.
std::optional<std::vector<IdView>> SplitIds(std::string_view list);

// Raw helpers over lists in memory (trusted: made by this program).
size_t ListSize(PCIDL list);             // bytes without the terminator; 0 for null
std::string_view ListBytes(PCIDL list);  // the ids, terminator excluded
PIDL AllocList(std::string_view bytes);  // malloc'd copy with terminator; null on failure
void FreeList(PCIDL list);

// "Shell IDList Array": count, count + 1 offsets (4-byte little-endian), then the parent's absolute
// list and each child's list relative to it, every list with its terminator.
std::string EncodeIdListArray(std::string_view parent, const std::vector<std::string>& children);
// Bounds-checked decoding; every list is validated. False for any malformed block.
bool DecodeIdListArray(std::string_view block, std::string& parent, std::vector<std::string>& children);

}  // namespace platform::shell
