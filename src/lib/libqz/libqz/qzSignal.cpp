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
    std::lock_guard lk(lock_);
    items_.push_back(item);
    return item->self;
}

void qzSignal::Disconnect(Handle handle)
{
    if (!handle)
        return;
    std::shared_ptr<ConnectionItem> removed;  // destroyed after the lock is left
    std::lock_guard lk(lock_);
    auto it = std::find_if(items_.begin(), items_.end(), [handle](const auto& i) { return i->self == handle; });
    if (it != items_.end()) {
        removed = std::move(*it);
        items_.erase(it);
    }
}

void qzSignal::Raise(uint32_t code, void* payload)
{
    std::vector<std::shared_ptr<ConnectionItem>> copy;
    {
        std::lock_guard lk(lock_);
        copy = items_;
    }
    for (const auto& item : copy)
        item->slot(code, payload);
}

size_t qzSignal::ConnectionCount() const
{
    std::lock_guard lk(lock_);
    return items_.size();
}

}  // namespace libqz
