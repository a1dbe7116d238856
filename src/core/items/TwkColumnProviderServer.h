#pragma once
// The registered column providers, in a fixed lookup order, and the choice of the provider of a key.
//
// A key goes to the first provider that has a column with that key; the last slot, the default
// provider, covers the keys of the property schema, so an earlier provider wins a key both know.
// The providers live above this library and register a creator for their slot (RegisterCreator)
// before the core services start; Init makes them in slot order. Every operation holds the
// server's lock; the providers themselves are called outside it, after the caller got its
// reference. Callers that format or compare many values (a sort) look the provider and the column
// up once, not per value.

#include <cstddef>
#include <string>
#include <vector>

#include "libqz/qzRefPtr.h"
#include "core/base/TwkSlotCreators.h"
#include "core/items/TwkXColumnProvider.h"

namespace libqz {
class qzMutex;
}

namespace twk {

// The slots in lookup order.
enum class TwkColumnProviderKind {
    Standard,    // TwkStandardColumnProvider
    Hash,        // TwkHashColumnProvider
    ID3,         // TwkID3ColumnProvider
    Exif,        // TwkExifColumnProvider
    ExifGPS,     // TwkExifGPSColumnProvider
    Feed,        // TwkFeedColumnProvider
    SmileVideo,  // TwkSmileVideoColumnProvider
    Default,     // TwkDefaultColumnProvider
    Count
};

inline constexpr size_t kColumnProviderKindCount = static_cast<size_t>(TwkColumnProviderKind::Count);

class TwkColumnProviderServer {
public:
    using Slots = TwkSlotCreators<TwkXColumnProvider, TwkColumnProviderKind, kColumnProviderKindCount>;
    using Creator = Slots::Creator;  // a new provider (count 1) or null

    // Installs (or with an empty function removes) the creator of one slot, process-wide.
    static void RegisterCreator(TwkColumnProviderKind kind, Creator create);

    TwkColumnProviderServer();
    ~TwkColumnProviderServer();
    TwkColumnProviderServer(const TwkColumnProviderServer&) = delete;
    TwkColumnProviderServer& operator=(const TwkColumnProviderServer&) = delete;

    // Makes and adds a provider for each slot with a creator, in slot order; the server ends with
    // the only reference to each. False when the lock was not had.
    bool Init();
    // Appends a provider; the server takes its own reference.
    void AddProvider(TwkXColumnProvider* provider);
    // The first provider that has a column with the key, with one reference for the caller; null
    // when none has.
    TwkXColumnProvider* GetSupportProvider(const std::u16string& key);
    // Lets every provider go. False when the lock was not had.
    bool Term();
    size_t Count();

private:
    libqz::qzRefPtr<libqz::qzMutex> mutex_;
    std::vector<libqz::qzRefPtr<TwkXColumnProvider>> providers_;
};

}  // namespace twk
