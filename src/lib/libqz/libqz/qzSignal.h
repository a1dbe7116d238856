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
// pointer. The list is replaced on every change and never changed in place, so a Raise takes it
// with one reference under a lock of a few instructions; a call is counted on its connection with
// atomics, and the mutex is taken after a call only while some Disconnect waits.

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
    struct State;
    // The connections at one moment; never changed once published. It holds a reference to the
    // state, so a Raise holding the list keeps everything it touches alive: a slot may end the
    // signal's owner (and the signal) while the Raise is still on the stack.
    struct List {
        std::atomic<int32_t> refs{1};  // the state's own, and one per Raise walking it
        State* state;
        Items items;
    };
    struct State {
        std::atomic<int32_t> refs{1};  // the signal's own, and one per list
        std::mutex lock;               // changes of the list; the waits of Disconnect
        std::condition_variable callEnded;
        // Guards only the step from the list pointer to a reference on the list (a few
        // instructions), so a Raise takes no mutex.
        std::atomic<bool> listLock{false};
        List* list = nullptr;  // written with both locks held
        std::atomic<size_t> count{0};  // list->items.size(), for readers without a lock
        std::atomic<int32_t> disconnecting{0};  // Disconnects waiting for running calls
    };
    static void Unref(State* state);
    static void Unref(List* list);
    static List* TakeList(State& state);  // the current list with a reference, or null
    // Publishes `items` as the list (state.lock held).
    static void Publish(State& state, Items items);
    State* GetOrMakeState();
    // Calls one slot unless it was disconnected, counting the call while it runs.
    static void Call(State& state, ConnectionItem& item, uint32_t code, void* payload);

    std::atomic<State*> state_{nullptr};
};

}  // namespace libqz
