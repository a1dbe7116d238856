#pragma once
// The factories of "itemidlist:" addresses (the Base64 text of an absolute item-id list, as the
// program's own clipboard and drag blocks, the folder input and the command line make them).
//
// Only lists that name an entry of the file system are taken: the folder factory opens a listed
// directory as the file-system folder of its path, so a file, an archive and a place of the
// namespace without a path (the desktop, the computer, the Trash) go to the kinds after it; the item
// factory makes the file-system item of an existing entry, read from its list at once. Every text
// is decoded and validated first; a malformed list is refused, never walked.

#include <optional>
#include <string>

#include "libqz/qzObject.h"
#include "core/items/TwkXFactory.h"

namespace twk {

class TwkItemIdListFolderFactory : public libqz::qzObjectRoot<TwkItemIdListFolderFactory, TwkXFolderFactory> {
public:
    static constexpr libqz::qzGuid kId{0x20F88D07, 0x870C, 0x4E78, {0xB1, 0x08, 0x08, 0x3B, 0x2C, 0x1B, 0x7F, 0xBD}};

    bool CanHandle(const std::u16string& address) override;
    TwkXFolder* Create(const std::u16string& address) override;
};

class TwkItemIdListItemFactory : public libqz::qzObjectRoot<TwkItemIdListItemFactory, TwkXItemFactory> {
public:
    static constexpr libqz::qzGuid kId{0xFBA979F2, 0x422C, 0x445E, {0x9E, 0xF5, 0x41, 0x87, 0xE4, 0xD3, 0x1A, 0xD1}};

    bool CanHandle(const std::u16string& address) override;
    TwkXItem* Create(const std::u16string& address) override;
};

// The file-system path an "itemidlist:" address names; nothing for another scheme, a text that is
// not one valid list and a list without a path.
std::optional<std::u16string> ItemIdListAddressPath(const std::u16string& address);

// Installs both factories in their slots of the factory registries (after the file-system kind's).
void RegisterItemIdListFolderKind();

}  // namespace twk
