/*
 * Stores an item's named values and integer properties in vectors sorted by name, and routes
 * queries for values to the item kind and then to a process-wide server. A name is held in one of
 * two ways: stored in a vector, or deferred, as a bit in a mask over a shared table. Reads look at
 * the stored entries first and then at the bits, and writes clear the bit before they store, so a
 * name is never held both ways. The map operations run through Locked, which skips the work when
 * the item's lock cannot be had.
 */
#include "core/items/TwkItemBase.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "platform/text/wildcard.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/base/TwkSyncLock.h"

namespace twk {

namespace {

// Null until a server is installed; QueryInfo then returns the kind's own failure code.
std::atomic<TwkItemBase::QueryInfoServer> g_queryInfoServer{nullptr};

// The process-wide copies of the information and property names. Only a name that an item stores
// for the first time is looked up here; reads compare the text directly.
const std::u16string* InternedName(const std::u16string& name)
{
    // The names a thread stored last, by length: the same few names are stored item after item
    // (a folder's connection, a reader's values), and a hit needs no lock.
    thread_local std::array<const std::u16string*, 32> recent{};
    // Names whose lengths differ by a multiple of 32 share a slot, for example 9 and 41 units, so
    // the text is compared before the pointer is used. The pointer itself cannot go stale, because
    // the set below never drops a name.
    const std::u16string*& slot = recent[name.size() % recent.size()];
    if (slot && *slot == name) return slot;
    static std::mutex lock;
    static std::unordered_set<std::u16string> names;  // nodes never move; never emptied
    std::lock_guard guard(lock);
    // insert answers the existing node for a name already in the set, so all threads get the same
    // pointer for the same text.
    slot = &*names.insert(name).first;
    return slot;
}

template <class Map>
auto FindName(Map& map, std::u16string_view name)
{
    // Gives the first entry not less than the name, which may be the end or a greater name;
    // callers must still test for equality.
    return std::lower_bound(map.begin(), map.end(), name, [](const auto& entry, std::u16string_view n) { return *entry.first < n; });
}

template <class Map>
bool Holds(Map& map, const std::u16string& name)
{
    const auto it = FindName(map, name);
    return it != map.end() && *it->first == name;
}

// Insert or replace; true. `interned`, when known, is the process-wide copy of name.
template <class Map, class V>
bool Store(Map& map, const std::u16string& name, const V& value, const std::u16string* interned = nullptr)
{
    // A name after every held one (batches come in name order) is appended without a search.
    if (map.empty() || *map.back().first < name) {
        // The map keeps this pointer and not a copy of the text, so a given interned pointer has
        // to stay valid for good.
        map.emplace_back(interned ? interned : InternedName(name), value);
        return true;
    }
    // With A and C held, storing B finds C and inserts before it, which keeps the order the binary
    // search depends on.
    const auto it = FindName(map, name);
    if (it != map.end() && *it->first == name) it->second = value;
    else map.emplace(it, interned ? interned : InternedName(name), value);
    return true;
}

// True when the name was held.
template <class Map>
bool Erase(Map& map, const std::u16string& name)
{
    const auto it = FindName(map, name);
    if (it == map.end() || *it->first != name) return false;
    map.erase(it);
    return true;
}

// The names of map (may be null) and of the deferred names whose bits are set, merged in name
// order, that match the pattern.
template <class Map, class Deferred, class NameOf>
bool CollectNames(const Map* map, const Deferred& deferred, uint64_t bits, NameOf nameOf, std::u16string_view pattern,
                  std::vector<std::u16string>& names)
{
    const size_t stored = map ? map->size() : 0;
    size_t i = 0, j = 0;
    // Moves j to the next deferred name whose bit is still set. The shift is defined only for j
    // below 64, hence the limit on the table size.
    const auto nextDeferred = [&] {
        while (j < deferred.size() && !(bits & (uint64_t{1} << j))) ++j;
    };
    nextDeferred();
    while (i < stored || j < deferred.size()) {
        const std::u16string* name;
        // A two-way merge: with A and D stored, B and C in the table and only C's bit set, the
        // names come out as A, C, D. Equal names on both sides would be listed twice, which the
        // one-way-only rule for held names prevents.
        if (j >= deferred.size() || (i < stored && *(*map)[i].first < *nameOf(deferred[j]))) {
            name = (*map)[i++].first;
        } else {
            name = nameOf(deferred[j++]);
            nextDeferred();
        }
        // Matches are appended; what the caller's vector held before stays.
        if (platform::PathMatchSpec(*name, pattern)) names.push_back(*name);
    }
    return true;
}

const std::vector<const std::u16string*> kNoInfo;
const std::vector<std::pair<const std::u16string*, int32_t>> kNoProperties;
const std::u16string* InfoName(const std::u16string* name) { return name; }
const std::u16string* PropertyName(const std::pair<const std::u16string*, int32_t>& p) { return p.first; }

// Shifting a 64-bit value by 64 is undefined, so a full table is handled apart. A count of 3 gives
// binary 111.
uint64_t LowBits(size_t count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

template <class V, class NameOf>
void IndexByLength(const std::vector<V>& names, NameOf nameOf, std::array<uint64_t, 64>& byLength)
{
    byLength.fill(0);
    // If names 0 and 2 both have 9 units, byLength[9] becomes binary 101. Names past the 64th get
    // no bit and cannot be found.
    for (size_t i = 0; i < names.size() && i < 64; ++i) byLength[nameOf(names[i])->size() % 64] |= uint64_t{1} << i;
}

template <class V, class NameOf>
int IndexOf(const std::vector<V>& names, const std::array<uint64_t, 64>& byLength, std::u16string_view name, NameOf nameOf)
{
    // Visits the set bits from the lowest up, since bits & (bits - 1) drops the lowest one: binary
    // 101 tries name 0, then name 2. Lengths 64 apart share an entry, so the full text still
    // decides.
    for (uint64_t bits = byLength[name.size() % 64]; bits; bits &= bits - 1) {
        const int i = std::countr_zero(bits);
        if (*nameOf(names[static_cast<size_t>(i)]) == name) return i;
    }
    return -1;
}

}  // namespace

void TwkItemBase::SetQueryInfoServer(QueryInfoServer server) { g_queryInfoServer.store(server); }

const std::u16string* TwkItemBase::InternName(std::u16string_view name) { return InternedName(std::u16string(name)); }

TwkItemBase::TwkItemBase(uint32_t itemId) : itemId_(itemId) {}

TwkItemBase::~TwkItemBase() = default;

// Must run after the last name is added and before the table is used: until then the length index
// is all zero and each look-up answers -1.
void TwkItemBase::DeferredTable::Seal()
{
    IndexByLength(info, InfoName, infoByLength);
    IndexByLength(properties, PropertyName, propertiesByLength);
}

int TwkItemBase::DeferredTable::InfoIndex(std::u16string_view name) const { return IndexOf(info, infoByLength, name, InfoName); }

int TwkItemBase::DeferredTable::PropertyIndex(std::u16string_view name) const
{
    return IndexOf(properties, propertiesByLength, name, PropertyName);
}

HRESULT TwkItemBase::QueryInterface(const libqz::qzGuid& id, void** out)
{
    // The reference added here belongs to the caller, who has to release it.
    if (out && id == kId) {
        *out = this;
        AddRef();
        return S_OK;
    }
    return TwkXItem::QueryInterface(id, out);
}

int TwkItemBase::Compare(TwkXItem* other)
{
    // A null item sorts before any real one.
    if (!other) return 1;
    const uint32_t mine = GetItemId(), theirs = other->GetItemId();
    // Compared rather than subtracted, because the difference of two unsigned ids can wrap and
    // give the wrong sign.
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

HRESULT TwkItemBase::QueryInfo(TwkQueryInfoArgs& args)
{
    // The flag is published with release only after DoInitialize returned, so a thread that sees it
    // set also sees everything DoInitialize stored.
    if (!initialized_.load(std::memory_order_acquire)) {
        TwkSyncLock lock(u"TwkItemBase.QueryInfo");
        lock.Lock(mutex_, TwkSyncLock::kSlice);
        // Checked again under the lock, as another thread may have finished the initialisation
        // while this one waited. The lock is recursive, so a DoInitialize that queries its own
        // item gets in here too; initializing_ keeps it from starting a second run.
        if (lock.IsHeld() && !initializing_ && !initialized_.load(std::memory_order_relaxed)) {
            initializing_ = true;
            DoInitialize();
            initializing_ = false;
            initialized_.store(true, std::memory_order_release);
        }
    }
    args.AddLog(u"TwkItemBase.QueryInfo");
    const HRESULT hr = OnQueryInfo(args);
    // Only a negative code passes the query on; any other result of the kind is final.
    if (hr < 0) {
        // Read once into a local, so the pointer tested for null is the one called.
        const QueryInfoServer server = g_queryInfoServer.load();
        if (!server) return hr;
        args.AddLog(u"TwkItemBase.QueryInfo: -> QueryInfoServer");
        return server(args);
    }
    args.AddLog(u"TwkItemBase.QueryInfo: [Good]");
    return hr;
}

HRESULT TwkItemBase::OnQueryInfo(TwkQueryInfoArgs& args)
{
    args.AddLog(u"TwkItemBase.OnQueryInfo");
    return TWK_E_QUERYINFO_NOTHANDLED;
}

void TwkItemBase::OnEvent(uint32_t code, void* payload)
{
    // Both ends of the range are included; a code outside it is dropped without a signal.
    if (code >= cEventItemQueryInfoBegin && code <= cEventItemUpdate) RaiseEvent(code, payload);
}

// Every map operation holds the item's lock named after it for its whole run and does nothing but
// answer false when the lock cannot be had.
template <class F>
bool TwkItemBase::Locked(const char16_t* name, F&& f)
{
    TwkSyncLock lock(name);
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    // f runs only when the lock is held, so its captured results keep their old values otherwise.
    // The lock lasts until this function returns.
    return lock.IsHeld() && f();
}

uint64_t TwkItemBase::DeferredInfoBit(std::u16string_view name) const
{
    // The early exit also guards deferred_, which is null until Defer is called; a set bit implies
    // a table.
    if (!deferredInfo_) return 0;
    const int index = deferred_->InfoIndex(name);
    return index < 0 ? 0 : deferredInfo_ & (uint64_t{1} << index);
}

uint64_t TwkItemBase::DeferredPropertyBit(std::u16string_view name) const
{
    if (!deferredProperties_) return 0;
    const int index = deferred_->PropertyIndex(name);
    return index < 0 ? 0 : deferredProperties_ & (uint64_t{1} << index);
}

bool TwkItemBase::HoldsInfo(const std::u16string& name) const { return Holds(info_, name) || DeferredInfoBit(name); }

bool TwkItemBase::HoldsProperty(const std::u16string& name) const
{
    return (properties_ && Holds(*properties_, name)) || DeferredPropertyBit(name);
}

// The table is kept by pointer and must outlive the item. A second call replaces the table and
// both masks, so deferred names of the first are no longer held.
void TwkItemBase::Defer(const DeferredTable* table, uint64_t infoMask, uint64_t propertyMask)
{
    Locked(u"TwkItemBase.Defer", [&] {
        deferred_ = table;
        if (info_.empty() && !properties_) {
            // A fresh item (the common case) holds nothing the table could name.
            deferredInfo_ = infoMask & LowBits(table->info.size());
            deferredProperties_ = propertyMask & LowBits(table->properties.size());
            return true;
        }
        deferredInfo_ = 0;
        deferredProperties_ = 0;
        // Here the item may already store some of the names. Those get no bit, so the stored value
        // stays the one that is read.
        for (size_t i = 0; i < table->info.size() && i < 64; ++i)
            if ((infoMask & (uint64_t{1} << i)) && !Holds(info_, *table->info[i])) deferredInfo_ |= uint64_t{1} << i;
        for (size_t i = 0; i < table->properties.size() && i < 64; ++i)
            if ((propertyMask & (uint64_t{1} << i)) && !(properties_ && Holds(*properties_, *table->properties[i].first)))
                deferredProperties_ |= uint64_t{1} << i;
        return true;
    });
}

bool TwkItemBase::HoldsDeferredInfo(const std::u16string& name)
{
    return Locked(u"TwkItemBase.HasInfo", [&] { return DeferredInfoBit(name) != 0; });
}

bool TwkItemBase::HasInfo(const std::u16string& name)
{
    return Locked(u"TwkItemBase.HasInfo", [&] { return HoldsInfo(name); });
}

bool TwkItemBase::GetInfo(const std::u16string& name, libqz::qzValue& value)
{
    return Locked(u"TwkItemBase.GetInfo", [&] {
        const auto it = FindName(info_, name);
        // A stored empty value answers false here although HasInfo answers true for it. It also
        // stops the search.
        if (it != info_.end() && *it->first == name) {
            value = it->second;
            return !value.IsEmpty();
        }
        if (!deferredInfo_) return false;
        const int index = deferred_->InfoIndex(name);
        if (index < 0 || !(deferredInfo_ & (uint64_t{1} << index))) return false;
        // A fresh value, so that a MakeDeferredInfo that sets nothing yields empty and not what
        // the caller's variable held before. The bit stays set, and the next read makes the value
        // again.
        libqz::qzValue made;
        MakeDeferredInfo(index, made);
        value = std::move(made);
        return !value.IsEmpty();
    });
}

void TwkItemBase::SetInfo(const std::u16string& name, const libqz::qzValue& value)
{
    Locked(u"TwkItemBase.SetInfo", [&] {
        // The stored value takes over from the deferred one. With the bit left set, the name would
        // be listed twice, and ClearInfo would remove only the bit.
        deferredInfo_ &= ~DeferredInfoBit(name);
        return Store(info_, name, value);
    });
}

uint64_t TwkItemBase::HeldInfoMask(std::span<const std::u16string* const> names)
{
    uint64_t mask = 0;
    // Without the lock the mask stays 0, the same answer as for an item that holds none of the
    // names.
    Locked(u"TwkItemBase.HeldInfoMask", [&] {
        for (size_t i = 0; i < names.size() && i < 64; ++i)
            if (HoldsInfo(*names[i])) mask |= uint64_t{1} << i;
        return true;
    });
    return mask;
}

void TwkItemBase::SetInfos(std::span<const InfoWrite> writes)
{
    Locked(u"TwkItemBase.SetInfos", [&] {
        // Room for the few values an item gets after its batch (its folder's connection, the first
        // computed values), so they do not move the whole map.
        info_.reserve(info_.size() + writes.size() + 4);
        for (const InfoWrite& w : writes) {
            // Deferred names count as held too. This is checked per write, so an earlier write in
            // the same batch can also make a later keepHeld one be skipped.
            if (w.keepHeld && HoldsInfo(*w.name)) continue;
            deferredInfo_ &= ~DeferredInfoBit(*w.name);
            // Passing w.name as the interned copy saves the look-up, but the map then keeps that
            // very pointer; a name that is not from InternName would dangle once its owner is
            // gone.
            Store(info_, *w.name, w.value, w.name);
        }
        return true;
    });
}

void TwkItemBase::SetProperties(std::span<const std::pair<const std::u16string*, int32_t>> properties)
{
    Locked(u"TwkItemBase.SetProperties", [&] {
        if (!properties_) properties_ = std::make_unique<FlatMap<int32_t>>();
        properties_->reserve(properties_->size() + properties.size());
        for (const auto& [name, value] : properties) {
            // As in SetInfo, the deferred bit goes first, so the stored value replaces the table's
            // fixed one.
            deferredProperties_ &= ~DeferredPropertyBit(*name);
            Store(*properties_, *name, value, name);
        }
        return true;
    });
}

void TwkItemBase::GetInfoName(std::u16string_view pattern, std::vector<std::u16string>& names)
{
    Locked(u"TwkItemBase.GetInfoName", [&] {
        // deferred_ is null for an item without a table, so an empty list takes its place.
        return CollectNames(&info_, deferred_ ? deferred_->info : kNoInfo, deferredInfo_, InfoName, pattern, names);
    });
}

bool TwkItemBase::HasProperty(const std::u16string& name)
{
    return Locked(u"TwkItemBase.HasProperty", [&] { return HoldsProperty(name); });
}

bool TwkItemBase::GetProperty(const std::u16string& name, int32_t& value)
{
    return Locked(u"TwkItemBase.GetProperty", [&] {
        if (properties_) {
            const auto it = FindName(*properties_, name);
            if (it != properties_->end() && *it->first == name) {
                value = it->second;
                return true;
            }
        }
        if (!DeferredPropertyBit(name)) return false;
        // The bit was found through the same index, so PropertyIndex cannot be -1 here and the
        // cast is sound.
        value = deferred_->properties[static_cast<size_t>(deferred_->PropertyIndex(name))].second;
        return true;
    });
}

void TwkItemBase::SetProperty(const std::u16string& name, int32_t value)
{
    Locked(u"TwkItemBase.SetProperty", [&] {
        if (!properties_) properties_ = std::make_unique<FlatMap<int32_t>>();
        deferredProperties_ &= ~DeferredPropertyBit(name);
        return Store(*properties_, name, value);
    });
}

void TwkItemBase::GetPropertyName(std::u16string_view pattern, std::vector<std::u16string>& names)
{
    Locked(u"TwkItemBase.GetPropertyName", [&] {
        return CollectNames(properties_.get(), deferred_ ? deferred_->properties : kNoProperties, deferredProperties_,
                            PropertyName, pattern, names);
    });
}

void TwkItemBase::ClearInfo(const std::u16string& name)
{
    Locked(u"TwkItemBase.ClearInfo", [&] {
        // One removal is enough, because a name is either deferred or stored. Clearing the bit
        // affects this item only; the shared table is untouched.
        if (const uint64_t bit = DeferredInfoBit(name)) {
            deferredInfo_ &= ~bit;
            return true;
        }
        return Erase(info_, name);
    });
}

void TwkItemBase::ClearInfo()
{
    Locked(u"TwkItemBase.ClearInfo", [&] {
        // Swapping with an empty vector also frees the storage, whereas clear() would keep its
        // capacity for the life of the item.
        FlatMap<libqz::qzValue>().swap(info_);
        deferredInfo_ = 0;
        return true;
    });
}

void TwkItemBase::ClearProperty(const std::u16string& name)
{
    Locked(u"TwkItemBase.ClearProperty", [&] {
        if (const uint64_t bit = DeferredPropertyBit(name)) {
            deferredProperties_ &= ~bit;
            return true;
        }
        return properties_ && Erase(*properties_, name);
    });
}

void TwkItemBase::ClearProperty()
{
    Locked(u"TwkItemBase.ClearProperty", [&] {
        // Back to null, the state of an item that never had a property, so Defer can take its
        // short path again if no information is stored either.
        properties_.reset();
        deferredProperties_ = 0;
        return true;
    });
}

}  // namespace twk
