#pragma once
// The face of a file-system item through which the standard provider asks it to read a group of
// its values (from its path, or from its item-id list) before answering a name it lacks.
//
// The face is no component interface of its own: an item that has it answers QueryInterface(kId)
// with this face and one more reference on the item itself, which the asker gives back with the
// item's Release.

#include <cstdint>

#include "libqz/qzUnknown.h"

namespace twk {

// The groups of values a file-system item can read.
namespace fs_item_group {
inline constexpr uint32_t kName = 0x1;         // "File.Name" (also reads kFindData and kAttribute2)
inline constexpr uint32_t kParseName = 0x2;    // "File.ParseName"
inline constexpr uint32_t kDisplayName = 0x4;  // "File.DisplayName"
inline constexpr uint32_t kTypeName = 0x8;     // "File.TypeName"
inline constexpr uint32_t kAttribute2 = 0x10;  // "File.Attribute2"
// "File.NameExt", "File.Size", "File.SizeLow", "File.SizeHigh", "File.Attribute", the three times,
// "File.AlternateFileName", "File.FindData" and "File.Permission"
inline constexpr uint32_t kFindData = 0x20;
inline constexpr uint32_t kItemIdList = 0x40;  // "File.FullItemIdList" and "File.ItemIdList"
}  // namespace fs_item_group

class TwkXFsFolderItem {
public:
    static constexpr libqz::qzGuid kId{0x770E5F89, 0xAB9A, 0x48DE, {0x98, 0x4F, 0x81, 0x22, 0xB7, 0x69, 0x38, 0x3C}};

    // Fills the item's values of the groups from its path; false when they could not be read.
    virtual bool ReadItem(uint32_t groups) = 0;
    // The same from its item-id list.
    virtual bool ReadItemFromIdList(uint32_t groups) = 0;

protected:
    ~TwkXFsFolderItem() = default;
};

}  // namespace twk
