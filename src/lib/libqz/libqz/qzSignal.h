#pragma once
// The event channel: an ordered list of slots, each called with an event code and a payload.
//
// Invariants: slots run in connection order on the raising thread, never under the signal's lock
// (Raise copies the list under the lock first), so a slot may connect, disconnect or raise on the
// same signal. A connection made during a Raise is first called by the next Raise. Once Disconnect
// returns, nothing reaches that slot any more: a Raise that copied the list before skips it, and
// Disconnect waits for calls of that slot already running on other threads (a call on the
// disconnecting thread itself, such as a slot disconnecting itself, is not waited for). So an owner
// may free what its slot uses right after disconnecting; it must not disconnect while holding
// something the slot waits for. Empty slots are refused at Connect (null handle), so Raise never
// meets one. An exception thrown by a slot leaves Raise at once; later slots are not called and the
// signal stays usable.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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
        // Both guarded by the signal's lock.
        bool connected = true;
        std::vector<std::thread::id> callers;  // threads inside the slot now, once per call
    };

    qzSignal() = default;
    qzSignal(const qzSignal&) = delete;
    qzSignal& operator=(const qzSignal&) = delete;
    ~qzSignal();

    Handle Connect(const Slot& slot) { return AddConnection(Slot(slot)); }
    Handle AddConnection(Slot&& slot);
    // Removes the first connection with this handle; an unknown handle changes nothing. Returns once
    // no other thread runs the slot.
    void Disconnect(Handle handle);
    void Raise(uint32_t code, void* payload);
    size_t ConnectionCount() const;

private:
    // Everything a running Raise touches after its first slot: a slot may end the signal's owner (and
    // the signal) while the Raise is still on the stack, so the Raise keeps this alive itself.
    struct State {
        std::mutex lock;
        std::condition_variable callEnded;
        std::vector<std::shared_ptr<ConnectionItem>> items;
    };
    // Calls one slot unless it was disconnected, recording the call while it runs.
    static void Call(State& state, ConnectionItem& item, uint32_t code, void* payload);

    const std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace libqz
