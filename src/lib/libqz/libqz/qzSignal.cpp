#include "libqz/qzSignal.h"

#include <algorithm>
#include <utility>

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

}  // namespace

qzSignal::~qzSignal()
{
    if (State* state = state_.load(std::memory_order_acquire))
        Leave(state, State::kAlive);
}

qzSignal::State::~State()
{
    delete list.load(std::memory_order_relaxed);
    for (List* l : replaced)
        delete l;
}

void qzSignal::Leave(State* state, int32_t hold)
{
    // Nothing of the state is touched after the count is taken back: the signal may end on another
    // thread at that moment.
    if (state->holds.fetch_sub(hold, std::memory_order_acq_rel) == hold)
        delete state;
}

void qzSignal::LeaveRaise(State* state)
{
    // The last Raise out frees the lists replaced while Raises ran. Two that end at once may both
    // leave them; the next change of the list or lone Raise frees them then.
    if (state->anyReplaced.load(std::memory_order_relaxed) &&
        state->holds.load(std::memory_order_relaxed) == State::kAlive + State::kRaise) {
        std::lock_guard lk(state->lock);
        FreeReplaced(*state, State::kAlive + State::kRaise);
    }
    Leave(state, State::kRaise);
}

void qzSignal::FreeReplaced(State& state, int32_t holds)
{
    // Sequentially consistent with a Raise's count and its read of the list: a Raise not counted
    // here reads the list after the replacement, never a replaced one.
    if (state.replaced.empty() || state.holds.load() != holds)
        return;
    for (List* l : state.replaced)
        delete l;
    state.replaced.clear();
    state.anyReplaced.store(false, std::memory_order_relaxed);
}

void qzSignal::Publish(State& state, Items items)
{
    List* made = nullptr;
    if (!items.empty()) {
        made = new List;
        made->items = std::move(items);
    }
    state.count.store(made ? made->items.size() : 0, std::memory_order_release);
    if (List* old = state.list.exchange(made)) {
        state.replaced.push_back(old);
        state.anyReplaced.store(true, std::memory_order_relaxed);
    }
    FreeReplaced(state, State::kAlive);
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
    const List* now = state.list.load(std::memory_order_relaxed);
    Items items = now ? now->items : Items();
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
    const List* list = state->list.load(std::memory_order_relaxed);
    if (!list)
        return;
    const Items& now = list->items;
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
                {
                    std::lock_guard lk(state.lock);
                }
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
    if (!state)
        return;
    // Counted before the list is read (both sequentially consistent), so the list read is not freed
    // before the count is taken back, even when a slot ends the signal meanwhile.
    state->holds.fetch_add(State::kRaise);
    struct Hold {
        State* state;
        ~Hold() { LeaveRaise(state); }
    } hold{state};
    const List* list = state->list.load();
    if (!list)
        return;
    for (const auto& item : list->items)
        Call(*state, *item, code, payload);
}

size_t qzSignal::ConnectionCount() const
{
    const State* state = state_.load(std::memory_order_acquire);
    return state ? state->count.load(std::memory_order_acquire) : 0;
}

}  // namespace libqz
