#pragma once
// The byte blocks that carry items between views, tabs and programs, and the texts other Linux
// file managers use for the same. Pure functions over bytes: no clipboard, no Qt.
//
//   file-drop list   [u32 20][i32 0][i32 0][u32 0][u32 1] each path UTF-16LE + NUL, then one more NUL
//   drop items       [u32 n] each address UTF-16LE + NUL, then one more NUL
//   drop effect      [u32 effect]  (1 copy, 2 move)
//   item-id list array: platform/shell/item_id.h (EncodeIdListArray, DecodeIdListArray)
//
// All numbers little-endian. Blocks arrive from other programs, so every reader checks each
// count, offset and terminator against the block's length and refuses the whole block when any
// does not fit: a reader answers false and leaves its output empty.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::clipboard {

inline constexpr uint32_t kDropEffectNone = 0;
inline constexpr uint32_t kDropEffectCopy = 1;
inline constexpr uint32_t kDropEffectMove = 2;
inline constexpr uint32_t kDropEffectLink = 4;

inline constexpr size_t kHDropHeaderSize = 20;

// Empty for an empty list (there is no block of nothing).
std::string MakeHDropBlock(const std::vector<std::u16string>& paths);
// The wide form only (the narrow one is not written by anything that reaches us).
bool ReadHDropBlock(std::string_view block, std::vector<std::u16string>& paths);

// Empty for an empty list. An empty address cannot be told from the list's end and is refused.
std::string MakeDropItemsBlock(const std::vector<std::u16string>& addresses);
// Count 0 with its closing NUL is a valid block of no addresses.
bool ReadDropItemsBlock(std::string_view block, std::vector<std::u16string>& addresses);

std::string MakeDropEffectBlock(uint32_t effect);
bool ReadDropEffectBlock(std::string_view block, uint32_t& effect);

// text/uri-list of absolute paths (bytes): one "file://" URL per line, CR LF after each, every
// byte outside the unreserved set and "/" percent-encoded, so any name travels byte-exactly.
std::string MakeUriList(const std::vector<std::string>& paths);
// The local paths of a uri-list: "file:" URLs with no host or "localhost" and an absolute path;
// comments, blank lines and other URLs are skipped. A malformed escape skips its URL.
std::vector<std::string> ParseUriList(std::string_view text);

// x-special/gnome-copied-files: "copy" or "cut", then one URL per line.
std::string MakeGnomeCopiedFiles(const std::vector<std::string>& paths, bool cut);
// Its effect (copy or move) and paths; false when the first line is neither word.
bool ParseGnomeCopiedFiles(std::string_view text, uint32_t& effect, std::vector<std::string>& paths);

// An item address fit to leave the process: an "ftp:" address loses its password field (the FTP
// host store fills it in again when the address is opened); other addresses stay as they are.
std::u16string AddressForTransfer(std::u16string_view address);

}  // namespace platform::clipboard
