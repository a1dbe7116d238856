#include "libqz/qzSignal.h"

#include <algorithm>

namespace libqz {

qzSignal::~qzSignal() = default;

qzSignal::Handle qzSignal::AddConnection(Slot&& slot)
{
    if (!slot)
        return nullptr;
    auto item = std::make_shared<ConnectionItem>();
    item->self = item.get();
    item->slot = std::move(slot);
    std::lock_guard lk(state_->lock);
    state_->items.push_back(item);
    return item->self;
}

void qzSignal::Disconnect(Handle handle)
{
    if (!handle)
        return;
    std::shared_ptr<ConnectionItem> removed;  // destroyed after the lock is left
    State& state = *state_;
    std::unique_lock lk(state.lock);
    auto it = std::find_if(state.items.begin(), state.items.end(), [handle](const auto& i) { return i->self == handle; });
    if (it == state.items.end())
        return;
    removed = std::move(*it);
    state.items.erase(it);
    removed->connected = false;
    // Calls on this thread are the caller's own (the slot disconnecting itself, or a Raise further up
    // this thread's stack): waiting for them would never end.
    const std::thread::id me = std::this_thread::get_id();
    state.callEnded.wait(lk, [&] {
        return std::all_of(removed->callers.begin(), removed->callers.end(), [me](std::thread::id t) { return t == me; });
    });
}

void qzSignal::Call(State& state, ConnectionItem& item, uint32_t code, void* payload)
{
    const std::thread::id me = std::this_thread::get_id();
    {
        std::lock_guard lk(state.lock);
        if (!item.connected)
            return;
        item.callers.push_back(me);
    }
    // Also when the slot throws.
    struct CallEnd {
        State& state;
        ConnectionItem& item;
        std::thread::id me;
        ~CallEnd()
        {
            {
                std::lock_guard lk(state.lock);
                item.callers.erase(std::find(item.callers.begin(), item.callers.end(), me));
            }
            state.callEnded.notify_all();
        }
    } end{state, item, me};
    item.slot(code, payload);
}

void qzSignal::Raise(uint32_t code, void* payload)
{
    const std::shared_ptr<State> state = state_;
    std::vector<std::shared_ptr<ConnectionItem>> copy;
    {
        std::lock_guard lk(state->lock);
        copy = state->items;
    }
    for (const auto& item : copy)
        Call(*state, *item, code, payload);
}

size_t qzSignal::ConnectionCount() const
{
    std::lock_guard lk(state_->lock);
    return state_->items.size();
}

}  // namespace libqz
