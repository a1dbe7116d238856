#pragma once
// The registered item-information providers, in a fixed lookup order.
//
// The order is behaviour: a query goes to the first provider that takes its name, so "File.SizeLow"
// reaches the standard provider (it begins with "File.Size") and never a later one. The 18 slots and
// the names each slot takes are a table here; the providers themselves live above this library and
// register a creator for their slot (RegisterCreator) before the core services start, so the lookup
// order never depends on the order of registration. A slot without a creator, or whose creator gives
// null, is missing from the list.
//
// The list is filled once (Init) before any query and never changes afterwards; finds, counts and
// reads run on every thread without a lock.

#include <array>
#include <string_view>
#include <vector>

#include "libqz/qzObject.h"
#include "libqz/qzRefPtr.h"
#include "core/base/TwkSlotCreators.h"
#include "core/items/TwkXItemInfoProvider.h"

namespace twk {

// The slots in lookup order.
enum class TwkItemInfoProviderKind {
    Standard,        // TwkItemStandardInfoProvider
    SmallIconIndex,  // TwkItemSmallIconIndexInfoProvider
    LargeIconIndex,  // TwkItemLargeIconIndexInfoProvider
    IconOverlay,     // TwkItemIconOverlayInfoProvider
    Thumb,           // TwkItemThumbInfoProvider
    VideoCodec,      // TwkItemVideoCodecInfoProvider
    ID3Tag,          // TwkItemID3TagInfoProvider
    Exif,            // TwkItemExifInfoProvider
    SmartTag,        // TwkItemSmartTagInfoProvider
    ManualTag,       // TwkItemManualTagInfoProvider
    Tag,             // TwkItemTagInfoProvider
    HashCrc32,       // TwkItemHashInfoProvider, one instance per digest
    HashMd5,
    HashSha1,
    HashSha256,
    HashSha512,
    Attr,        // TwkItemAttrInfoProvider
    SmileVideo,  // TwkItemSmileVideoInfoProvider
    Count
};

inline constexpr size_t kItemInfoProviderKindCount = static_cast<size_t>(TwkItemInfoProviderKind::Count);

// What one slot holds: its class, the name its provider reports, and the names it takes: every name
// that begins with one of `prefixes` (case-sensitive), or, without prefixes, exactly `name`.
struct TwkItemInfoProviderSlot {
    std::u16string_view className;
    libqz::qzGuid classId;
    std::u16string_view name;
    std::vector<std::u16string_view> prefixes;

    bool Accepts(std::u16string_view queryName) const;
};

// The table, slot by slot.
const std::array<TwkItemInfoProviderSlot, kItemInfoProviderKindCount>& ItemInfoProviderSlots();
const TwkItemInfoProviderSlot& ItemInfoProviderSlot(TwkItemInfoProviderKind kind);

class TwkItemInfoProviderServer : public libqz::qzObjectRoot<TwkItemInfoProviderServer, TwkXItemInfoProviderServer> {
public:
    static constexpr libqz::qzGuid kId{0x20B9A712, 0x8EE5, 0x4EF6, {0xA6, 0x78, 0x57, 0xBB, 0x15, 0x27, 0xC9, 0x85}};

    using Slots = TwkSlotCreators<TwkXItemInfoProvider, TwkItemInfoProviderKind, kItemInfoProviderKindCount>;
    using Creator = Slots::Creator;  // a new provider (count 1) or null

    // Installs (or with an empty function removes) the creator of one slot, process-wide.
    static void RegisterCreator(TwkItemInfoProviderKind kind, Creator create);

    // Creates and adds a provider for each slot with a creator, in slot order. Always true.
    bool Init();
    // Appends a provider; the server keeps its own reference. Only while the list is being filled.
    void Add(TwkXItemInfoProvider* provider);

    size_t Count() override { return providers_.size(); }
    TwkXItemInfoProvider* GetAt(size_t index) override { return providers_[index].get(); }
    TwkXItemInfoProvider* FindProvider(TwkQueryInfoArgs& args) override;

protected:
    ~TwkItemInfoProviderServer() override;

private:
    std::vector<libqz::qzRefPtr<TwkXItemInfoProvider>> providers_;
};

}  // namespace twk
