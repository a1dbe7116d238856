#pragma once
// Address texts: every folder the program can show is named by one text, the scheme followed by
// fields, each behind a colon ("fs:/home/a", "archive:/tmp/a.zip:dir/b.txt"). Inside a field a
// backslash is written "\\" and a colon "\:"; the scheme is written as it is. Reading a field
// back, a backslash makes the next unit literal, an unescaped colon ends the field and a backslash
// at the very end is dropped.
//
// Schemes: "fs", "itemidlist", "csidl", "ftp", "etp", "http", "archive", "feed", "niconico",
// "virtual", "search", "grep", "tag". A web address ("http...") is its own address.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/item_id.h"

namespace twk::util {

// The field with "\" doubled and ":" escaped.
std::u16string EscapeAddressField(std::u16string_view field);

// scheme ":" field.
std::u16string MakeAddress(std::u16string_view scheme, std::u16string_view field);
// address ":" field.
std::u16string AppendAddressField(std::u16string_view address, std::u16string_view field);
// scheme ":" field1, then ":" field2 only when field2 is not empty.
std::u16string MakeAddress2(std::u16string_view scheme, std::u16string_view field1, std::u16string_view field2);
// The scheme and ":" field for every field in order (empty fields included; none gives the scheme).
std::u16string JoinAddress(std::u16string_view scheme, const std::vector<std::u16string>& fields);
// "archive", the archive path and, when given (even empty), the path inside the archive.
std::u16string MakeArchiveAddress(std::u16string_view archivePath,
                                  std::optional<std::u16string_view> innerPath = std::nullopt);

// The address an item's cached values are kept under: an "ftp" address without its password field
// (the third field), which would otherwise be copied into every cached row; any other as it is.
std::u16string CacheAddress(std::u16string_view address);

// Reads the scheme, then the first and the second field; further fields are ignored. An output is
// written only while the text still has units to read, so "fs:" sets the scheme alone and leaves
// both fields as the caller set them.
void SplitAddress3(std::u16string_view address, std::u16string& scheme, std::u16string& field1,
                   std::u16string& field2);
// As SplitAddress3 for the scheme and the first field; every further field is appended to rest.
void SplitAddress(std::u16string_view address, std::u16string& scheme, std::u16string& field1,
                  std::vector<std::u16string>& rest);

// Item-id list texts ("itemidlist" scheme): the Base64 form of the list's bytes, terminator included.
// A null list gives "".
std::u16string ItemIdListToString(platform::shell::PCIDL list);
// The list of a text in a new block that the caller frees (platform::shell::FreeList). Texts come
// from settings files, typed addresses and the command line, so the decoded bytes are checked:
// a text that is not the encoding of a complete, terminated, well-formed list gives null.
platform::shell::PIDL StringToItemIdList(std::u16string_view text);
// The list of an existing absolute path (the desktop parses it), or null; the caller frees it.
platform::shell::PIDL PathToItemIdList(std::u16string_view path);
// The item-id list text of an existing path, or "".
std::u16string PathToItemIdListString(std::u16string_view path);

// The small icon of a list as an index of the system image list (TwkSysImageList): the icon theme
// name of the place (desktop, computer, Trash, network, home, drive, folder, or the file's type);
// -1 for a null or malformed list. The view turns the index into a pixmap on the UI thread.
int32_t GetItemIdListSmallIcon(platform::shell::PCIDL list);

// The special-folder names of the "csidl" scheme and their numbers, in table order.
struct CsidlEntry {
    std::u16string_view name;
    int32_t csidl;
};
std::span<const CsidlEntry> CsidlTable();
// The number of the row whose name equals the text exactly (case-sensitive); -1 when none.
int32_t CsidlFromName(std::u16string_view name);

// True when the address's scheme equals one entry of the comma-separated list exactly (entries are
// not trimmed: in "fs, ftp" the second entry is " ftp").
bool IsSchemeInList(std::u16string_view list, std::u16string_view address);

// IsSchemeInList with the list stored under the configuration key (none: false). The views ask it
// with "twk.detail.view.support.scheme", "twk.thumb.view.support.scheme" and the like.
bool IsSchemeInConfigList(const std::u16string& key, std::u16string_view address);

// True for an address of the shell namespace, whose items are local files and whose folders the
// shell's own verbs and the delete job serve: one beginning "fs:", "itemidlist:" or "csidl:".
bool IsShellNamespaceAddress(std::u16string_view address);

// The index of the address's icon in the program's shared image list, by the word it begins with.
int32_t GetAddressKindImage(std::u16string_view address);

}  // namespace twk::util
