#pragma once
// The folder kind of "itemidlist:" addresses: any place of the shell namespace (see
// platform/shell/namespace.h) named by its absolute item-id list, the places without a path among
// them: the desktop, the computer with its drives, the network shares and the Trash.
//
// It is a file-system folder whose path is the parsing name of its list, so a place with a path
// keeps every item operation and the change notification of the file-system kind. A virtual place
// (the desktop, the computer, the network, the Trash) has no path: it answers no "NameForParse",
// refuses copy, move, create and rename, and follows no changes. Its enumerator lists what the
// namespace holds below the list (TwkItemIdListFolderItemEnumerator). Drives and the virtual roots
// are never deleted; in the Trash an item is deleted for good together with its information file,
// and RestoreItem puts it back where it came from.
//
// Nothing of the namespace is held between calls: each operation decodes the stored text again,
// and a text that is not one valid list makes the folder refuse to be made.

#include <cstdint>
#include <optional>
#include <string>

#include "folder/fs/TwkFsFolder.h"

namespace twk {

class TwkItemIdListFolder : public TwkFsFolder {
public:
    // The class reports this id; asked by id it answers the one it shares with TwkFsFolder.
    static constexpr libqz::qzGuid kClassId{0x8DB0B4A6, 0xDF9C, 0x4E60, {0xAC, 0xE3, 0x06, 0x28, 0x97, 0xC3, 0x4B, 0x79}};

    // A new folder (count 1) for an "itemidlist:" address, or null when its list text is empty, not
    // Base64 of one whole list, or not a place of the namespace.
    static TwkItemIdListFolder* Make(const std::u16string& address);

    const char* GetInterfaceId() override { return libqz::qzGuidText<kClassId>(); }

    // The list text of the address (the first field).
    const std::u16string& GetItemIdListText() const { return listText_; }
    // The list's bytes (terminator excluded); nothing when the text no longer decodes.
    std::optional<std::string> GetItemIdList() const;
    // Whether the folder is the Trash itself.
    bool IsTrash() const;

    TwkXJob* CreateItemEnumerator() override;
    // Besides the file-system kind's names: "FullItemIdList", "NameInFolder",
    // "NameForParseInFolder", "NameForAddress", "ParentAddress" (false for the desktop) from the
    // list; "NameForParse" and the "Can..." answers only for a place with a path (the Trash may
    // delete).
    bool GetInfo(const std::u16string& name, libqz::qzValue& value) override;
    // (display name, "itemidlist:" address) from the desktop down to the folder.
    bool GetAddressParts(TwkAddressParts& parts) override;
    void SetWindow(CTwkDoc* document) override;
    HRESULT DeleteItem(HRESULT& result, uint32_t itemId, uint32_t deleteFlags) override;

    // Puts an item of the Trash back where it was deleted from, never over an existing entry:
    // TWK_E_EXISTS when that name is taken, E_FAIL outside the Trash and on any other failure.
    HRESULT RestoreItem(HRESULT& result, uint32_t itemId);

    // Whether an item equal to this one (as the folder's duplicate test compares) is held.
    bool HoldsEqualItem(TwkXItem* item) { return Exists(item); }

protected:
    HRESULT OnSetAddress() override;
    // The item is parsed again from the new name inside the folder's list, read from its list and
    // announced as renamed (304).
    void ReloadItem(TwkXItem* item, const std::u16string& newName) override;

private:
    // The Trash's name of an item directly in the Trash, else nothing.
    std::optional<std::string> TrashedName(TwkXItem* item) const;

    std::u16string listText_;
};

}  // namespace twk
