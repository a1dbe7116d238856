#pragma once
// Registered clipboard and drag-and-drop formats: a name gets a 16-bit id from 0xC000 upwards (the
// range the program's data formats have always used), the same id for the same name for the life
// of the process, and a MIME type under which its data travels through QMimeData.
//
// Names compare without regard to ASCII letter case, as format names always have. Any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::clipboard {

inline constexpr uint16_t kFirstRegisteredFormat = 0xC000;

inline constexpr char16_t kFilterItemsFormat[] = u"Tarnwick.FilterItems";
inline constexpr char16_t kDropItemsFormat[] = u"Tarnwick.DropItems";
inline constexpr char16_t kIdListArrayFormat[] = u"Shell IDList Array";
inline constexpr char16_t kPreferredDropEffectFormat[] = u"Preferred DropEffect";

inline constexpr char kFilterItemsMimeType[] = "application/x-tarnwick-filteritems";
inline constexpr char kDropItemsMimeType[] = "application/x-tarnwick-dropitems";
inline constexpr char kIdListArrayMimeType[] = "application/x-tarnwick-idlist-array";
inline constexpr char kPreferredDropEffectMimeType[] = "application/x-tarnwick-preferred-dropeffect";
// What other programs read and write for file lists; the drop code offers it beside our own types.
inline constexpr char kUriListMimeType[] = "text/uri-list";
// What the desktop's file managers read to tell a cut from a copy.
inline constexpr char kGnomeCopiedFilesMimeType[] = "x-special/gnome-copied-files";
inline constexpr char kKdeCutSelectionMimeType[] = "application/x-kde-cutselection";

// The id of the name, registering it on first use; 0 for an empty name or when all ids are taken.
uint16_t RegisterFormat(std::u16string_view name);
// The name registered under the id (as first registered); empty for an id never handed out.
std::u16string FormatName(uint16_t id);
// The MIME type of a format name: the program's formats have their fixed types, any other name
// "application/x-tarnwick-" + its letters and digits in lower case, other characters as "-".
std::string MimeTypeForName(std::u16string_view name);
// The MIME type of a registered id; empty for an id never handed out.
std::string FormatMimeType(uint16_t id);

}  // namespace platform::clipboard
