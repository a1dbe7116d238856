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

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "platform/sync/small_mutex.h"
#include "tool/TwkXItem.h"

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

protected:
    // Raises the query-info events (200-203) on the item's signal; other codes are ignored.
    void OnEvent(uint32_t code, void* payload) override;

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
};

}  // namespace twk
