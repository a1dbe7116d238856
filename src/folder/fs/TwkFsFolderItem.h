#pragma once
// The item of a file-system entry, named by its full path ("File.ParseName"). Its readers fill the
// standard values from one status call per entry (a listing hands its own record in), flag what
// they filled as final, and leave everything else to the query-info server. Symbolic links are the
// shortcuts of this model: they carry their target's attributes and times plus the link bit.
//
// Names are bytes on Linux; the wide texts here hold them through the lossless mapping of
// platform/text/utf.h, so two different names never compare equal.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "libqz/qzObject.h"
#include "libqz/qzValue.h"
#include "platform/fs/find.h"
#include "core/items/TwkItemBase.h"
#include "core/base/TwkXFsFolderItem.h"

namespace twk {

// It has the face the standard provider asks for a group of values (TwkXFsFolderItem, whose id is
// this class's id too): QueryInterface of that id answers the face.
class TwkFsFolderItem : public libqz::qzObjectRoot<TwkFsFolderItem, TwkItemBase>, public TwkXFsFolderItem {
public:
    static constexpr libqz::qzGuid kId{0x770E5F89, 0xAB9A, 0x48DE, {0x98, 0x4F, 0x81, 0x22, 0xB7, 0x69, 0x38, 0x3C}};

    // Reading groups.
    static constexpr uint32_t kGroupName = 1;
    static constexpr uint32_t kGroupParseName = 2;
    static constexpr uint32_t kGroupDisplayName = 4;
    static constexpr uint32_t kGroupTypeName = 8;
    static constexpr uint32_t kGroupAttributes = 16;
    static constexpr uint32_t kGroupFindData = 32;
    static constexpr uint32_t kGroupItemIdList = 64;
    static constexpr uint32_t kGroupAddress = 128;
    static constexpr uint32_t kStandardGroups = 231;

    // The parse name of the Trash root, which the drop rule recognises.
    static constexpr const char16_t* kTrashParseName = u"::{645FF040-5081-101B-9F08-00AA002F954E}";

    // What the entries of one listing share: the folder's path with its closing "/" and its
    // item-id list bytes.
    struct ListedFolder {
        std::u16string prefix;
        std::string folderList;
    };

    // What a listing knows once for all entries of its folder, so each entry costs no more than its
    // own status call.
    struct ListingContext {
        std::string folderList;  // the folder's item-id list bytes (empty: look each entry up)
        uint64_t mountId = 0;    // the mount the folder's entries lie on when not mounted themselves
        bool parentWritable = false;
        bool parentSticky = false;
        uint32_t parentUid = 0;
        std::shared_ptr<const ListedFolder> folder;
        // What the previous entry stored, handed to the next one where equal (the entries of a
        // folder mostly share extension, attributes, the high size word, often times): one value
        // body for many items instead of one each. Used by the one thread that runs the listing.
        mutable std::array<libqz::qzValue, 24> recent;
    };

    // A new item (count 1); with a path, "File.ParseName" is set to it.
    static TwkFsFolderItem* Make(const std::u16string& parseName = {});

    // Fills the item's values for the groups (see the constants) from the record when given, else
    // from a status call on "File.ParseName". Values already held stay unless stated.
    static void ReadItem(const platform::FindData* record, TwkXItem* item, uint32_t groups,
                         const ListingContext* context = nullptr);
    // Fills a fresh item that a listing of its folder made, from the listing's record of the entry
    // (named as the folder's directory listing names it): the same values and flags as setting
    // "File.Name", "File.ParseName" and "File.FindData" and then ReadItem with the standard groups.
    // The item keeps the record and makes most values from it when they are first asked.
    static void ReadListedItem(platform::FindData&& record, TwkFsFolderItem* item, const ListingContext& context);
    // Reads an item that holds only "File.FullItemIdList": its path is taken from the list and the
    // item is read as ReadItem does.
    static void ReadItemFromIdList(TwkXItem* item, uint32_t groups);
    // The context of a listing of the folder (one status call and one list look-up).
    static ListingContext MakeListingContext(const std::u16string& folder);

    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override;
    // The face: the groups read from the path or the item-id list; false without either.
    bool ReadItem(uint32_t groups) override;
    bool ReadItemFromIdList(uint32_t groups) override;

    HRESULT OnQueryInfo(TwkQueryInfoArgs& args) override;
    // By parse name (code units, case-sensitive), then by item-id list text, then by id.
    int Compare(TwkXItem* other) override;
    bool GetCompareKey(std::u16string& key) override;
    void DoInitialize() override;

protected:
    void MakeDeferredInfo(int index, libqz::qzValue& value) override;

private:
    HRESULT OnQueryInfo_Private(TwkQueryInfoArgs& args);
    void ComputeDropFlags();
    void ComputeFolderFlag();
    void ComputeBrowsableFlag();

    // The record of a listed entry whose values are made when asked (set before the item is
    // shared, unchanged afterwards): the entry as the listing saw it and its shell attributes.
    std::shared_ptr<const ListedFolder> listedFolder_;
    platform::FindData listed_;
    uint32_t listedShellAttributes_ = 0;
};

}  // namespace twk
