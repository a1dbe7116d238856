#include "libqz/qzSignal.h"

#include <algorithm>

namespace libqz {

namespace {
// The connections whose slots run on this thread now, innermost last: a Disconnect does not wait
// for its own thread's calls (they are further up its stack and would never end).
thread_local std::vector<const qzSignal::ConnectionItem*> t_calling;
}  // namespace

qzSignal::~qzSignal()
{
    if (State* state = state_.load(std::memory_order_acquire))
        Unref(state);
}

void qzSignal::Unref(State* state)
{
    if (state->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete state;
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
    auto items = state.items ? std::make_shared<Items>(*state.items) : std::make_shared<Items>();
    items->push_back(item);
    state.count.store(items->size(), std::memory_order_release);
    state.items = std::move(items);
    return item->self;
}

void qzSignal::Disconnect(Handle handle)
{
    State* state = state_.load(std::memory_order_acquire);
    if (!handle || !state)
        return;
    std::shared_ptr<ConnectionItem> removed;  // destroyed after the lock is left
    std::unique_lock lk(state->lock);
    if (!state->items)
        return;
    auto it = std::find_if(state->items->begin(), state->items->end(), [handle](const auto& i) { return i->self == handle; });
    if (it == state->items->end())
        return;
    removed = *it;
    auto items = std::make_shared<Items>(*state->items);
    items->erase(items->begin() + (it - state->items->begin()));
    state->count.store(items->size(), std::memory_order_release);
    state->items = std::move(items);
    // A call that counted itself before this store runs and is waited for; one that counts itself
    // after it sees the connection gone (both sequentially consistent, so one of the two holds).
    removed->connected.store(false);
    const auto own = static_cast<int32_t>(std::count(t_calling.begin(), t_calling.end(), removed.get()));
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
        bool counted;
        ~CallEnd()
        {
            if (counted)
                t_calling.pop_back();
            item.calls.fetch_sub(1);
            if (state.disconnecting.load() != 0) {
                // Taking the lock orders this end after the waiter's test, so the wake is not lost.
                { std::lock_guard lk(state.lock); }
                state.callEnded.notify_all();
            }
        }
    };
    item.calls.fetch_add(1);
    CallEnd end{state, item, false};
    if (!item.connected.load())
        return;
    t_calling.push_back(&item);
    end.counted = true;
    item.slot(code, payload);
}

void qzSignal::Raise(uint32_t code, void* payload)
{
    State* state = state_.load(std::memory_order_acquire);
    if (!state)
        return;
    state->refs.fetch_add(1, std::memory_order_relaxed);
    struct Hold {
        State* state;
        ~Hold() { Unref(state); }
    } hold{state};
    std::shared_ptr<const Items> items;
    {
        std::lock_guard lk(state->lock);
        items = state->items;
    }
    if (!items)
        return;
    for (const auto& item : *items)
        Call(*state, *item, code, payload);
}

size_t qzSignal::ConnectionCount() const
{
    const State* state = state_.load(std::memory_order_acquire);
    return state ? state->count.load(std::memory_order_acquire) : 0;
}

}  // namespace libqz
