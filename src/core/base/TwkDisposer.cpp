#include "core/base/TwkDisposer.h"

#include "platform/process/process.h"

namespace twk {

TwkDisposer& TwkDisposer::Instance()
{
    static TwkDisposer disposer;
    return disposer;
}

TwkDisposer::TwkDisposer() : pid_(platform::process::CurrentProcessId()), thread_([this] { Run(); }) {}

TwkDisposer::~TwkDisposer()
{
    {
        std::lock_guard guard(lock_);
        stop_ = true;
    }
    wake_.notify_one();
    // A forked child has a copy of the thread's record but not the thread.
    if (platform::process::CurrentProcessId() == pid_)
        thread_.join();
    else
        thread_.detach();
}

void TwkDisposer::Push(std::unique_ptr<Bin> bin)
{
    {
        std::lock_guard guard(lock_);
        if (!stop_) {
            queue_.push_back(std::move(bin));
            ++pushed_;
        }
    }
    // Handed over while the process ends (an owner destroyed after the disposer): freed here.
    if (bin) {
        bin.reset();
        return;
    }
    wake_.notify_one();
}

void TwkDisposer::Run()
{
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping with nothing left
        std::vector<std::unique_ptr<Bin>> work;
        work.swap(queue_);
        guard.unlock();
        const size_t n = work.size();
        work.clear();  // the destruction, outside the lock
        guard.lock();
        finished_ += n;
        done_.notify_all();
    }
}

void TwkDisposer::Drain()
{
    std::unique_lock guard(lock_);
    const size_t target = pushed_;
    done_.wait(guard, [&] { return finished_ >= target; });
}

size_t TwkDisposer::GetDisposedCount()
{
    std::lock_guard guard(lock_);
    return pushed_;
}

}  // namespace twk
