#pragma once
// The folder face that every folder kind answers, and the records and flags of its operations.
//
// A folder holds its items in ascending id order; ids come from its numbering. Items are read by
// id or by position from any thread; the folder raises its events (300-307) on its own signal,
// under the global event lock, on the thread that caused them. Operations on the file system
// (CopyTo ... DeleteItem) report through the result written to their first argument, which they
// also return; kinds that cannot do one answer E_FAIL and change nothing.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "libqz/qzValue.h"
#include "core/base/TwkTrait.h"
#include "core/base/TwkXUnknown.h"

namespace twk {

class CTwkDoc;
class TwkXFolder;
class TwkXItem;
class TwkXJob;
class TwkXNumbering;

// Conflict flags of CopyTo and MoveTo.
inline constexpr uint32_t TWK_CONFLICT_ASK = 0;   // an existing target gives TWK_E_EXISTS
inline constexpr uint32_t TWK_CONFLICT_SKIP = 1;  // an existing target stays; the call succeeds
inline constexpr uint32_t TWK_CONFLICT_OVERWRITE = 2;
inline constexpr uint32_t TWK_CONFLICT_RENAME = 4;  // the copy gets a new free name

// The one rule every kind applies when several conflict flags are set: skip wins over rename,
// rename over overwrite. Answers one of the four constants above.
constexpr uint32_t ResolveConflictFlags(uint32_t flags)
{
    if (flags & TWK_CONFLICT_SKIP) return TWK_CONFLICT_SKIP;
    if (flags & TWK_CONFLICT_RENAME) return TWK_CONFLICT_RENAME;
    if (flags & TWK_CONFLICT_OVERWRITE) return TWK_CONFLICT_OVERWRITE;
    return TWK_CONFLICT_ASK;
}

// Delete flags of DeleteItem: through the recycle bin unless an erase mode is set; the erase modes
// in the order they are taken when several are set.
inline constexpr uint32_t TWK_DELETE_RECYCLE = 1;
inline constexpr uint32_t TWK_DELETE_ERASE_ZERO = 2;
inline constexpr uint32_t TWK_DELETE_ERASE_FF = 4;
inline constexpr uint32_t TWK_DELETE_ERASE_RANDOM = 8;
inline constexpr uint32_t TWK_DELETE_ERASE_3PASS = 16;
inline constexpr uint32_t TWK_DELETE_ERASE_7PASS = 32;
inline constexpr uint32_t TWK_DELETE_ERASE_MASK = 0x3E;

// The erase mode a set of delete flags selects (one bit of the mask), 0 when none is set.
constexpr uint32_t SelectEraseMode(uint32_t flags)
{
    for (uint32_t bit = TWK_DELETE_ERASE_ZERO; bit <= TWK_DELETE_ERASE_7PASS; bit <<= 1)
        if (flags & bit) return bit;
    return 0;
}

// What CreateItem makes.
struct TwkCreateItemArgs {
    static constexpr uint32_t kDirectory = 1;
    static constexpr uint32_t kFillByte = 2;
    static constexpr uint32_t kFillRandom = 4;
    static constexpr uint32_t kCopyTemplate = 8;
    static constexpr uint32_t kAllowExisting = 16;
    static constexpr uint32_t kApplyAttributes = 32;

    uint32_t flags = 0;
    uint32_t attributes = 0;
    uint8_t fillByte = 0;
    std::u16string templatePath;
    uint32_t sizeLow = 0;
    uint32_t sizeHigh = 0;

    uint64_t Size() const { return (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow; }
};

// The payload of the folder events 302-305: the folder (not referenced) and the item's id.
struct TwkFolderEvent {
    TwkXFolder* folder = nullptr;
    uint32_t itemId = 0;
};

// A folder's address split into navigable steps, first step first: (display name, address).
using TwkAddressParts = std::vector<std::pair<std::u16string, std::u16string>>;

class TwkXFolder : public TwkXUnknown {
public:
    static constexpr libqz::qzGuid kId{0xAAA63178, 0x6659, 0x453A, {0xB4, 0x8C, 0xAF, 0x53, 0x2F, 0x13, 0x09, 0x56}};

    // Stops the enumeration, drops every item and takes the folder's queued jobs off the queue.
    void Close() override = 0;
    // A new enumerator job (one reference for the caller), or null.
    virtual TwkXJob* CreateItemEnumerator() = 0;
    // The item with that id / at that position, one reference added; null when there is none.
    virtual TwkXItem* GetItemById(uint32_t id) = 0;
    virtual TwkXItem* GetItemByIndex(uint32_t index) = 0;
    virtual uint32_t GetItemCount() = 0;
    // Takes the item in (id, connection, event 302) unless an equal item is held already. The
    // caller keeps its own reference.
    virtual void AddItem(TwkXItem* item) = 0;
    // True when the folder answers the name ("Address", "NameForParse", "CanCopyTo", ...).
    virtual bool GetInfo(const std::u16string& name, libqz::qzValue& value) = 0;
    virtual bool GetAddressParts(TwkAddressParts& parts) = 0;
    // Replaces the source of item ids (a reference is taken on the new one).
    virtual void SetNumbering(TwkXNumbering* numbering) = 0;
    // The tab's document the folder belongs to (not referenced).
    virtual void SetWindow(CTwkDoc* document) = 0;
    virtual CTwkDoc* GetWindow() = 0;
    virtual HRESULT CopyTo(HRESULT& result, const std::u16string& source, const std::u16string& targetName,
                           uint32_t conflictFlags) = 0;
    virtual HRESULT MoveTo(HRESULT& result, const std::u16string& source, const std::u16string& targetName,
                           uint32_t conflictFlags) = 0;
    virtual HRESULT CreateItem(HRESULT& result, const std::u16string& name, const TwkCreateItemArgs& args) = 0;
    virtual HRESULT RenameItem(HRESULT& result, uint32_t itemId, const std::u16string& newName) = 0;
    virtual HRESULT DeleteItem(HRESULT& result, uint32_t itemId, uint32_t deleteFlags) = 0;
    // In-place navigation (archive folders); false elsewhere.
    virtual bool BrowseParent() = 0;
    virtual bool BrowseInto(uint32_t itemId) = 0;
    // Starts (or restarts) the enumeration on a thread of its own.
    virtual void BeginEnumerate() = 0;
    // The item that stands for the folder itself, one reference added; null when none can be made.
    virtual TwkXItem* GetFolderItem() = 0;

    // The folder's signal (events 300-307) and the face its enumerator reports 300/301 to.
    virtual trait::TwkConnectable* GetConnectable() = 0;
    virtual trait::TwkEventReceiver* GetEventReceiver() = 0;

    QZ_INTERFACE_QUERY(TwkXFolder, TwkXUnknown)

protected:
    ~TwkXFolder() override = default;
};

}  // namespace twk
