#pragma once
// The event channel: an ordered list of slots, each called with an event code and a payload.
//
// Invariants: slots run in connection order on the raising thread, never under the signal's lock
// (Raise copies the list under the lock first), so a slot may connect, disconnect or raise on the
// same signal. A connection made during a Raise is first called by the next Raise; a connection
// removed during a Raise may still be called once by that Raise, and its item lives until the Raise
// ends. Empty slots are refused at Connect (null handle), so Raise never meets one. An exception
// thrown by a slot leaves Raise at once; later slots are not called and the signal stays usable.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace libqz {

class qzSignal {
public:
    using Slot = std::function<void(uint32_t code, void* payload)>;
    // The address of the connection item: comparable after disconnection, never dereferenced.
    using Handle = const void*;

    struct ConnectionItem {
        Handle self = nullptr;
        Slot slot;
    };

    qzSignal() = default;
    qzSignal(const qzSignal&) = delete;
    qzSignal& operator=(const qzSignal&) = delete;
    ~qzSignal();

    Handle Connect(const Slot& slot) { return AddConnection(Slot(slot)); }
    Handle AddConnection(Slot&& slot);
    // Removes the first connection with this handle; an unknown handle changes nothing.
    void Disconnect(Handle handle);
    void Raise(uint32_t code, void* payload);
    size_t ConnectionCount() const;

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<ConnectionItem>> items_;
};

}  // namespace libqz
