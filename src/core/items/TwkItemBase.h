#pragma once
// The common base of every item kind: the information and property maps under the item's own lock,
// the query entry with the kind's lazy initialisation, and the event face through which query-info
// jobs tell the item's listeners (its folder) that a value started, arrived or was queued.
//
// A kind derives from TwkItemBase, answers its own names in OnQueryInfo and is made a component
// object with qzObjectRoot<Kind, TwkItemBase>. What the kind does not answer goes to the query-info
// server once one is installed (SetQueryInfoServer); without one the kind's code is the answer.
//
// Memory: a listing holds items by the hundred thousand, so an item keeps small things small: the
// maps are sorted vectors (an item holds a few dozen names at most) whose names are shared by all
// items, and the lock is a recursive timed mutex of 12 bytes, not a kernel object.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "platform/sync/small_mutex.h"
#include "core/items/TwkXItem.h"

namespace twk {

class TwkItemBase : public TwkXItem, public trait::TwkConnectable, public trait::TwkEventReceiver {
public:
    static constexpr libqz::qzGuid kId{0x404742F3, 0x2105, 0x4018, {0x98, 0x7E, 0xA1, 0x68, 0x94, 0xA3, 0x16, 0xB2}};

    // The query-info server's entry, for the names the item kind does not answer itself.
    using QueryInfoServer = HRESULT (*)(TwkQueryInfoArgs& args);
    static void SetQueryInfoServer(QueryInfoServer server);

    explicit TwkItemBase(uint32_t itemId = 0);
    ~TwkItemBase() override;
    TwkItemBase(const TwkItemBase&) = delete;
    TwkItemBase& operator=(const TwkItemBase&) = delete;

    // Answers TwkItemBase's own class id (every kind is also one), then the interface chain.
    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override;

    bool HasInfo(const std::u16string& name) override;
    bool GetInfo(const std::u16string& name, libqz::qzValue& value) override;
    void SetInfo(const std::u16string& name, const libqz::qzValue& value) override;
    void GetInfoName(std::u16string_view pattern, std::vector<std::u16string>& names) override;

    bool HasProperty(const std::u16string& name) override;
    bool GetProperty(const std::u16string& name, int32_t& value) override;
    void SetProperty(const std::u16string& name, int32_t value) override;
    void GetPropertyName(std::u16string_view pattern, std::vector<std::u16string>& names) override;

    void ClearInfo(const std::u16string& name) override;
    void ClearInfo() override;
    void ClearProperty(const std::u16string& name) override;
    void ClearProperty() override;

    // Batches: a listing fills each fresh item with a score of values and flags, and one hold of
    // the lock per batch instead of one per value is most of what a listing costs beyond its
    // system calls. Names are given as the process-wide copies InternName answers, which callers
    // look up once for all items.
    static const std::u16string* InternName(std::u16string_view name);
    struct InfoWrite {
        const std::u16string* name = nullptr;  // from InternName
        libqz::qzValue value;
        bool keepHeld = false;  // leaves a value the item holds already
    };
    // Which of the names (at most 64) the item holds, bit i for names[i].
    uint64_t HeldInfoMask(std::span<const std::u16string* const> names);
    // Stores the writes in their order, as SetInfo would one after the other.
    void SetInfos(std::span<const InfoWrite> writes);
    void SetProperties(std::span<const std::pair<const std::u16string*, int32_t>> properties);

    // By item id.
    int Compare(TwkXItem* other) override;
    // DoInitialize once, then the kind's OnQueryInfo, then (on a negative answer) the server.
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    // The kind's own names; the base answers TWK_E_QUERYINFO_NOTHANDLED.
    HRESULT OnQueryInfo(TwkQueryInfoArgs& args) override;
    // Run once, before the first query is answered, under the item's lock.
    void DoInitialize() override {}

    uint32_t GetItemId() override { return itemId_.load(std::memory_order_relaxed); }
    void SetItemId(uint32_t id) override { itemId_.store(id, std::memory_order_relaxed); }
    bool GetCompareKey(std::u16string& key) override { return false; }

    trait::TwkConnectable* GetConnectable() override { return this; }
    trait::TwkEventReceiver* GetEventReceiver() override { return this; }

    // Values a kind makes from a compact record of its own when asked, instead of storing a value
    // body for each up front (a listing makes items by the hundred thousand, and most of their
    // values are never read). A deferred name behaves exactly as a stored one: it is held, listed
    // in name order, replaced by SetInfo and removed by ClearInfo; GetInfo makes its value under
    // the item's lock, each time (nothing grows with reads). Properties likewise, with fixed
    // values. A table is made once per kind and never freed.
    struct DeferredTable {
        // Both sorted by name (code-unit order), at most 64 each; names from InternName.
        std::vector<const std::u16string*> info;
        std::vector<std::pair<const std::u16string*, int32_t>> properties;
        // Called once the names are in: builds the look-up InfoIndex and PropertyIndex use.
        void Seal();
        // The position of a name in info / properties, -1 when it is not there.
        int InfoIndex(std::u16string_view name) const;
        int PropertyIndex(std::u16string_view name) const;

    private:
        // Bit i of byLength[n % 64] is set when name i has n units: a look-up compares a name
        // with the few of its length only.
        std::array<uint64_t, 64> infoByLength{};
        std::array<uint64_t, 64> propertiesByLength{};
    };

protected:
    // Raises the query-info events (200-203) on the item's signal; other codes are ignored.
    void OnEvent(uint32_t code, void* payload) override;

    // Makes the deferred information value info[index] of the table; called under the item's
    // lock, so it must not call the item's map operations. The record it reads is set before the
    // item is shared and not changed afterwards.
    virtual void MakeDeferredInfo(int index, libqz::qzValue& value) {}
    // Whether the name is held as a deferred name still (neither replaced nor cleared).
    bool HoldsDeferredInfo(const std::u16string& name);
    // Declares the names of the table whose bits are set as held (bit i for info[i] and for
    // properties[i]). Meant for a fresh item, before anyone else sees it; names the item stores
    // already are left stored.
    void Defer(const DeferredTable* table, uint64_t infoMask, uint64_t propertyMask);

private:
    // Runs f (answering bool) under the item's lock named `name`; false without the lock.
    template <class F>
    bool Locked(const char16_t* name, F&& f);

    // A map kept as a vector sorted by name (code-unit order). Names are a small vocabulary shared
    // by every item ("File.Name", "Private.Address" ...): an entry points to the one process-wide
    // copy of its name instead of holding a string of its own.
    template <class V>
    using FlatMap = std::vector<std::pair<const std::u16string*, V>>;

    platform::SmallMutex mutex_;
    std::atomic<uint32_t> itemId_;
    std::atomic<bool> initialized_{false};
    bool initializing_ = false;  // under the lock: a DoInitialize that queries the item itself
    FlatMap<libqz::qzValue> info_;
    std::unique_ptr<FlatMap<int32_t>> properties_;  // made by the first SetProperty: most items hold none
    // The deferred names still held (under the lock): never a name info_ / properties_ hold too.
    const DeferredTable* deferred_ = nullptr;
    uint64_t deferredInfo_ = 0;
    uint64_t deferredProperties_ = 0;

    // Under the lock: the deferred bit of a name, or 0.
    uint64_t DeferredInfoBit(std::u16string_view name) const;
    uint64_t DeferredPropertyBit(std::u16string_view name) const;
    bool HoldsInfo(const std::u16string& name) const;
    bool HoldsProperty(const std::u16string& name) const;
};

}  // namespace twk
