#pragma once
// Destroys what it is given on a thread of its own. A model of 100,000 entries is freed one small
// allocation at a time; handed over here, the thread that let it go (the user-interface thread)
// goes on at once instead of spending tens of milliseconds in the allocator.
//
// What is handed over must own everything it frees and must not refer to anything its old owner
// may destroy first (a list holds a reference to its allocator, a value a count of its body).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace twk {

class TwkDisposer {
public:
    // The process's disposer, started on first use; its thread ends at exit after freeing what is
    // still queued.
    static TwkDisposer& Instance();

    TwkDisposer();
    ~TwkDisposer();
    TwkDisposer(const TwkDisposer&) = delete;
    TwkDisposer& operator=(const TwkDisposer&) = delete;

    // Takes the value over (moved, so a container's elements stay where they are) and destroys it
    // on the disposer's thread.
    template <class T>
    void Dispose(T&& value)
    {
        static_assert(!std::is_lvalue_reference_v<T>, "handed over by moving, not copied");
        Push(std::make_unique<Holder<std::decay_t<T>>>(std::forward<T>(value)));
    }

    // Empties the container; its old elements are destroyed on the disposer's thread.
    template <class T>
    void Empty(T& container)
    {
        if (container.empty()) return;
        T old;
        old.swap(container);
        Dispose(std::move(old));
    }

    // Waits until everything handed over before the call is destroyed.
    void Drain();
    // Number of values handed over so far (for checks).
    size_t GetDisposedCount();

private:
    struct Bin {
        virtual ~Bin() = default;
    };
    template <class T>
    struct Holder : Bin {
        explicit Holder(T&& v) : value(std::move(v)) {}
        T value;
    };

    void Push(std::unique_ptr<Bin> bin);
    void Run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::unique_ptr<Bin>> queue_;
    size_t pushed_ = 0;
    size_t finished_ = 0;
    bool stop_ = false;
    uint32_t pid_;
    std::thread thread_;
};

}  // namespace twk
