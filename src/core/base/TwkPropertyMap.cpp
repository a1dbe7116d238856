/*
 * Guards an ordered key map with one mutex, taken afresh by each call. A Has followed by a Store
 * is therefore two steps, and another thread may change the key between them.
 */
#include "core/base/TwkPropertyMap.h"

namespace twk {

bool TwkPropertyMap::Find(const std::u16string& key, libqz::qzValue& out) const
{
    std::lock_guard lock(mutex_);
    const auto it = map_.find(key);
    if (it == map_.end()) return false;
    out = it->second;
    return true;
}

bool TwkPropertyMap::Has(const std::u16string& key) const
{
    std::lock_guard lock(mutex_);
    return map_.count(key) != 0;
}

void TwkPropertyMap::Store(const std::u16string& key, const libqz::qzValue& value)
{
    std::lock_guard lock(mutex_);
    map_.insert_or_assign(key, value);
}

bool TwkPropertyMap::Remove(const std::u16string& key)
{
    std::lock_guard lock(mutex_);
    return map_.erase(key) != 0;
}

void TwkPropertyMap::Clear()
{
    // Declared outside the locked block, so the old values are destroyed after the mutex is
    // released and other threads wait only for the swap.
    Map old;
    {
        std::lock_guard lock(mutex_);
        old.swap(map_);
    }
}

size_t TwkPropertyMap::Size() const
{
    std::lock_guard lock(mutex_);
    return map_.size();
}

TwkPropertyMap::Map TwkPropertyMap::Snapshot() const
{
    std::lock_guard lock(mutex_);
    return map_;
}

}  // namespace twk
