#pragma once
// The event channel: an ordered list of slots, each called with an event code and a payload.
//
// Invariants: slots run in connection order on the raising thread, never under the signal's lock
// (Raise takes the current list under the lock first), so a slot may connect, disconnect or raise on
// the same signal. A connection made during a Raise is first called by the next Raise. Once
// Disconnect returns, nothing reaches that slot any more: a Raise that took the list before skips
// it, and Disconnect waits for calls of that slot already running on other threads (a call on the
// disconnecting thread itself, such as a slot disconnecting itself, is not waited for). So an owner
// may free what its slot uses right after disconnecting; it must not disconnect while holding
// something the slot waits for. Empty slots are refused at Connect (null handle), so Raise never
// meets one. An exception thrown by a slot leaves Raise at once; later slots are not called and the
// signal stays usable.
//
// Cost: signals sit in objects made by the hundred thousand (items, jobs) and most are never
// connected, so the shared state is made by the first Connect and a signal without it is one
// pointer. The list is replaced on every change and never changed in place. A Raise counts itself
// on the state (one atomic step in, one out) and reads the list as it is; a replaced list is kept
// until no Raise is counted, so whatever list a Raise read stays valid to its end. A call is
// counted on its connection with atomics, and the mutex is taken after a call only while some
// Disconnect waits.

#include <atomic>
#include <condition_variable>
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
        std::atomic<bool> connected{true};
        std::atomic<int32_t> calls{0};  // calls of the slot running now, on every thread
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
    using Items = std::vector<std::shared_ptr<ConnectionItem>>;
    // The connections at one moment; never changed once published.
    struct List {
        Items items;
    };
    struct State {
        // kAlive while the signal lives, plus kRaise per Raise in progress: a Raise keeps the state
        // (and every list it may have read) alive, so a slot may end the signal's owner (and the
        // signal) while the Raise is still on the stack. The last one out frees the state.
        static constexpr int32_t kAlive = 1;
        static constexpr int32_t kRaise = 2;
        std::atomic<int32_t> holds{kAlive};
        std::mutex lock;  // changes of the list; the waits of Disconnect; the replaced lists
        std::condition_variable callEnded;
        std::atomic<List*> list{nullptr};  // replaced with the lock held
        std::vector<List*> replaced;       // read by Raises maybe still running (lock held)
        std::atomic<bool> anyReplaced{false};
        std::atomic<size_t> count{0};           // list->items.size(), for readers without a lock
        std::atomic<int32_t> disconnecting{0};  // Disconnects waiting for running calls
        ~State();
    };
    // Takes back a hold; the last frees the state.
    static void Leave(State* state, int32_t hold);
    // Takes back a Raise's hold; the last Raise frees the replaced lists.
    static void LeaveRaise(State* state);
    // Frees the replaced lists when the holds are exactly `holds` (state.lock held): no Raise
    // counted but the caller's own.
    static void FreeReplaced(State& state, int32_t holds);
    // Publishes `items` as the list (state.lock held).
    static void Publish(State& state, Items items);
    State* GetOrMakeState();
    // Calls one slot unless it was disconnected, counting the call while it runs.
    static void Call(State& state, ConnectionItem& item, uint32_t code, void* payload);

    std::atomic<State*> state_{nullptr};
};

}  // namespace libqz
