#pragma once
// A map of dotted keys to tagged values with its own lock: the property store, the never-saved
// state map of the application core and the property maps of items are all of this kind.
//
// Keys are case-sensitive and ordered by UTF-16 code unit. Every operation takes the lock, so a
// job reading a key while the UI thread stores another never sees the map half changed. Values
// are handed out as copies that share the stored body.

#include "libqz/qzDictException.h"
#include "libqz/qzValue.h"

#include <map>
#include <mutex>
#include <string>

namespace twk {

class TwkPropertyMap {
public:
    using Map = std::map<std::u16string, libqz::qzValue>;

    TwkPropertyMap() = default;
    TwkPropertyMap(const TwkPropertyMap&) = delete;
    TwkPropertyMap& operator=(const TwkPropertyMap&) = delete;

    // The value of key, or false (out untouched) when there is none.
    bool Find(const std::u16string& key, libqz::qzValue& out) const;
    bool Has(const std::u16string& key) const;
    // Inserts the pair, or replaces the value of an existing key.
    void Store(const std::u16string& key, const libqz::qzValue& value);
    // False when there was no such key.
    bool Remove(const std::u16string& key);
    void Clear();
    size_t Size() const;
    // A copy of every pair in key order (the values share their bodies).
    Map Snapshot() const;

private:
    mutable std::mutex mutex_;
    Map map_;
};

}  // namespace twk
