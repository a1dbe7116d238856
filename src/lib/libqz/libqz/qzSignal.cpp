#include "libqz/qzSignal.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/sync/small_mutex.h"

namespace libqz {

namespace {
// The connections whose slots run on this thread now, as a chain of frames on the stack, innermost
// first: a Disconnect does not wait for its own thread's calls (they are further up its stack and
// would never end). A plain pointer, so reaching it costs no check of a thread-local object.
struct CallFrame {
    const qzSignal::ConnectionItem* item;
    CallFrame* outer;
};
thread_local CallFrame* t_calling = nullptr;

int32_t OwnCalls(const qzSignal::ConnectionItem* item)
{
    int32_t n = 0;
    for (const CallFrame* f = t_calling; f; f = f->outer)
        n += f->item == item;
    return n;
}

void LockList(std::atomic<bool>& lock)
{
    for (int spin = 0; lock.exchange(true, std::memory_order_acquire); ++spin) {
        while (lock.load(std::memory_order_relaxed)) {
            // The holder may have lost its processor inside: give it back after a while.
            if (++spin > 64) std::this_thread::yield();
            else platform::CpuPause();
        }
    }
}
}  // namespace

qzSignal::~qzSignal()
{
    State* state = state_.load(std::memory_order_acquire);
    if (!state)
        return;
    List* list;
    {
        std::lock_guard lk(state->lock);
        LockList(state->listLock);
        list = std::exchange(state->list, nullptr);
        state->listLock.store(false, std::memory_order_release);
    }
    if (list)
        Unref(list);
    Unref(state);
}

void qzSignal::Unref(State* state)
{
    if (state->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete state;
}

void qzSignal::Unref(List* list)
{
    if (list->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        State* state = list->state;
        delete list;
        Unref(state);
    }
}

qzSignal::List* qzSignal::TakeList(State& state)
{
    LockList(state.listLock);
    List* list = state.list;
    if (list)
        list->refs.fetch_add(1, std::memory_order_relaxed);
    state.listLock.store(false, std::memory_order_release);
    return list;
}

void qzSignal::Publish(State& state, Items items)
{
    List* made = nullptr;
    if (!items.empty()) {
        made = new List;
        made->items = std::move(items);
        made->state = &state;
        state.refs.fetch_add(1, std::memory_order_relaxed);
    }
    state.count.store(made ? made->items.size() : 0, std::memory_order_release);
    LockList(state.listLock);
    List* old = std::exchange(state.list, made);
    state.listLock.store(false, std::memory_order_release);
    if (old)
        Unref(old);  // never the last state reference: the signal holds one
}

qzSignal::State* qzSignal::GetOrMakeState()
{
    State* state = state_.load(std::memory_order_acquire);
    if (state)
        return state;
    auto* made = new State;
    if (state_.compare_exchange_strong(state, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    delete made;  // another thread made it first
    return state;
}

qzSignal::Handle qzSignal::AddConnection(Slot&& slot)
{
    if (!slot)
        return nullptr;
    auto item = std::make_shared<ConnectionItem>();
    item->self = item.get();
    item->slot = std::move(slot);
    State& state = *GetOrMakeState();
    std::lock_guard lk(state.lock);
    Items items = state.list ? state.list->items : Items();
    items.push_back(item);
    Publish(state, std::move(items));
    return item->self;
}

void qzSignal::Disconnect(Handle handle)
{
    State* state = state_.load(std::memory_order_acquire);
    if (!handle || !state)
        return;
    std::shared_ptr<ConnectionItem> removed;  // destroyed after the lock is left
    std::unique_lock lk(state->lock);
    if (!state->list)
        return;
    const Items& now = state->list->items;
    auto it = std::find_if(now.begin(), now.end(), [handle](const auto& i) { return i->self == handle; });
    if (it == now.end())
        return;
    removed = *it;
    Items items = now;
    items.erase(items.begin() + (it - now.begin()));
    Publish(*state, std::move(items));
    // A call that counted itself before this store runs and is waited for; one that counts itself
    // after it sees the connection gone (both sequentially consistent, so one of the two holds).
    removed->connected.store(false);
    const int32_t own = OwnCalls(removed.get());
    state->disconnecting.fetch_add(1);
    state->callEnded.wait(lk, [&] { return removed->calls.load() <= own; });
    state->disconnecting.fetch_sub(1);
}

void qzSignal::Call(State& state, ConnectionItem& item, uint32_t code, void* payload)
{
    // Also when the slot throws.
    struct CallEnd {
        State& state;
        ConnectionItem& item;
        CallFrame frame{&item, nullptr};
        bool counted = false;
        ~CallEnd()
        {
            if (counted)
                t_calling = frame.outer;
            item.calls.fetch_sub(1);
            if (state.disconnecting.load() != 0) {
                // Taking the lock orders this end after the waiter's test, so the wake is not lost.
                { std::lock_guard lk(state.lock); }
                state.callEnded.notify_all();
            }
        }
    };
    item.calls.fetch_add(1);
    CallEnd end{state, item};
    if (!item.connected.load())
        return;
    end.frame.outer = t_calling;
    t_calling = &end.frame;
    end.counted = true;
    item.slot(code, payload);
}

void qzSignal::Raise(uint32_t code, void* payload)
{
    State* state = state_.load(std::memory_order_acquire);
    List* list = state ? TakeList(*state) : nullptr;
    if (!list)
        return;
    struct Hold {
        List* list;
        ~Hold() { Unref(list); }
    } hold{list};
    for (const auto& item : list->items)
        Call(*list->state, *item, code, payload);
}

size_t qzSignal::ConnectionCount() const
{
    const State* state = state_.load(std::memory_order_acquire);
    return state ? state->count.load(std::memory_order_acquire) : 0;
}

}  // namespace libqz
