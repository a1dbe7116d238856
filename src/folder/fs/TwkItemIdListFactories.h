#pragma once
// The factories of the shell namespace's addresses:
//   "itemidlist:" + the Base64 text of an absolute item-id list (what the clipboard and drag
//                   blocks, the folder input, the panes and the command line make);
//   "csidl:" + the name of a special folder ("csidl:CSIDL_DRIVES"), which opens as the
//                   "itemidlist:" address of its list.
//
// The folder factories make a TwkItemIdListFolder of any place of the namespace that is a folder
// (a file, an archive among them, goes to the kinds after them); the item factories make the
// file-system item of a place, read from its list at once. Every list text is decoded and checked
// first (framing, the kinds of its ids, and their order as a place); a malformed list is refused,
// never walked. A special folder that has no counterpart here, or whose folder does not exist,
// gives nothing.

#include <optional>
#include <string>
#include <string_view>

#include "libqz/qzObject.h"
#include "core/items/TwkXFactory.h"

namespace twk {

class TwkItemIdListFolderFactory : public libqz::qzObjectRoot<TwkItemIdListFolderFactory, TwkXFolderFactory> {
public:
    static constexpr libqz::qzGuid kId{0x20F88D07, 0x870C, 0x4E78, {0xB1, 0x08, 0x08, 0x3B, 0x2C, 0x1B, 0x7F, 0xBD}};

    // True for an "itemidlist:" address whose list is a place that is a folder (not a file).
    bool CanHandle(const std::u16string& address) override;
    TwkXFolder* Create(const std::u16string& address) override;
};

class TwkCsidlFolderFactory : public libqz::qzObjectRoot<TwkCsidlFolderFactory, TwkXFolderFactory> {
public:
    static constexpr libqz::qzGuid kId{0x2D70E421, 0xD4C8, 0x4EB1, {0xA2, 0x27, 0x1B, 0xE6, 0x62, 0xD1, 0x15, 0xD1}};

    // True for every "csidl:" address; the name is looked at by Create.
    bool CanHandle(const std::u16string& address) override;
    // The name is all that follows "csidl:", taken as it is (exact case, no further field).
    TwkXFolder* Create(const std::u16string& address) override;
};

class TwkItemIdListItemFactory : public libqz::qzObjectRoot<TwkItemIdListItemFactory, TwkXItemFactory> {
public:
    static constexpr libqz::qzGuid kId{0xFBA979F2, 0x422C, 0x445E, {0x9E, 0xF5, 0x41, 0x87, 0xE4, 0xD3, 0x1A, 0xD1}};

    bool CanHandle(const std::u16string& address) override;
    TwkXItem* Create(const std::u16string& address) override;
};

class TwkCsidlItemFactory : public libqz::qzObjectRoot<TwkCsidlItemFactory, TwkXItemFactory> {
public:
    static constexpr libqz::qzGuid kId{0x4232D9CC, 0xA8A0, 0x46EF, {0x91, 0x44, 0xEB, 0xC1, 0xB4, 0x17, 0xF2, 0x5D}};

    bool CanHandle(const std::u16string& address) override;
    // The name is the first field (it ends at the next unescaped ":", escapes undone).
    TwkXItem* Create(const std::u16string& address) override;
};

// The Base64 text of list bytes (terminator excluded), and the "itemidlist:" address of them.
std::u16string ItemIdListText(std::string_view listBytes);
std::u16string ItemIdListAddress(std::string_view listBytes);
// The bytes of a list text when it decodes to one whole list that is a place of the namespace.
std::optional<std::string> ItemIdListFromText(std::u16string_view text);

// Installs the four factories in their slots of the factory registries (after the file-system
// kind's).
void RegisterItemIdListFolderKind();

}  // namespace twk
