#pragma once
// Jobs and recorders shared by the job, task and task-manager tests.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "libqz/qzSync.h"
#include "core/tasks/TwkJobBase.h"

namespace twk_test {

// Counts live test jobs, so tests can check that every reference was given back.
inline std::atomic<int> g_liveJobs{0};

// A job whose work is a callable; by default it does nothing. Cancel sets a flag and an event that
// cooperative work waits on.
class FnJob : public libqz::qzObjectRootHelper<twk::TwkJobBase> {
public:
    using Work = std::function<int(FnJob&)>;

    static FnJob* New(Work work = nullptr, int32_t priority = twk::kJobDefaultPriority)
    {
        FnJob* job = QZ_NEW(FnJob, std::move(work));
        job->SetPriority(priority);
        return job;
    }

    explicit FnJob(Work work) : work_(std::move(work)), cancelEvent_(libqz::qzCreateEvent(__LINE__, __FILE__))
    {
        cancelEvent_->Create(true, false);
        ++g_liveJobs;
    }

    int DoJob() override
    {
        ++runs;
        runThread = std::this_thread::get_id();
        return work_ ? work_(*this) : 0;
    }
    void Cancel() override
    {
        cancelled = true;
        cancelEvent_->Set();
    }
    bool CanResume() override { return canResume ? canResume() : true; }

    // Waits up to `ms` for a cancel; true when cancelled.
    bool WaitForCancel(DWORD ms) { return cancelEvent_->Wait(ms) == WAIT_OBJECT_0; }
    using TwkJobBase::SetResult;

    std::atomic<int> runs{0};
    std::atomic<bool> cancelled{false};
    std::thread::id runThread;
    std::function<bool()> canResume;

protected:
    ~FnJob() override
    {
        libqz::qzSafeRelease(cancelEvent_);
        --g_liveJobs;
    }

private:
    Work work_;
    libqz::qzEvent* cancelEvent_;
};

// A gate that work can block on until the test opens it (bounded, so a broken test cannot hang).
class Gate {
public:
    Gate() : event_(libqz::qzCreateEvent(__LINE__, __FILE__)) { event_->Create(true, false); }
    ~Gate() { event_->Release(); }
    void Open() { event_->Set(); }
    bool Pass(DWORD ms = 5000) { return event_->Wait(ms) == WAIT_OBJECT_0; }

private:
    libqz::qzEvent* event_;
};

// Records event codes (thread-safe).
class CodeLog {
public:
    void Add(uint32_t code)
    {
        std::lock_guard lock(m_);
        codes_.push_back(code);
    }
    std::vector<uint32_t> Codes()
    {
        std::lock_guard lock(m_);
        return codes_;
    }
    size_t Count(uint32_t code)
    {
        std::lock_guard lock(m_);
        return static_cast<size_t>(std::count(codes_.begin(), codes_.end(), code));
    }

private:
    std::mutex m_;
    std::vector<uint32_t> codes_;
};

// Polls `pred` without running the Qt loop.
inline bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace twk_test
