#pragma once
// A process-wide table of creators for a fixed list of slots (the folder, item and view factories,
// the item-information providers). The kinds that fill the slots live above the library that owns
// the list; each registers its creator for its own slot before the list is filled, so the order of
// the list is the order of the slots, never the order of registration.

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>

#include "libqz/qzRefPtr.h"

namespace twk {

template <class Product, class Kind, size_t Count>
class TwkSlotCreators {
public:
    using Creator = std::function<Product*()>;  // a new component (count 1) or null

    // Installs (or with an empty function removes) the creator of one slot.
    static void Register(Kind kind, Creator create)
    {
        std::lock_guard lock(Mutex());
        Creators()[static_cast<size_t>(kind)] = std::move(create);
    }

    // Creates one component per slot with a creator, in slot order, and hands each to `add`, which
    // takes a reference of its own; the creator's reference is given back. Missing slots and
    // creators that give null are skipped.
    template <class Add>
    static void CreateAll(Add&& add)
    {
        std::array<Creator, Count> creators;
        {
            std::lock_guard lock(Mutex());
            creators = Creators();
        }
        for (const Creator& create : creators) {
            if (!create) continue;
            libqz::qzRefPtr<Product> made(create());
            if (!made) continue;
            add(made.get());
        }
    }

private:
    static std::array<Creator, Count>& Creators()
    {
        static std::array<Creator, Count> creators;
        return creators;
    }
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
};

}  // namespace twk
