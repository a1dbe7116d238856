#include "platform/fs/mapped_file.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The live views, readable from the signal handler without locks. A slot is claimed by setting
// its end first to a non-zero value under the table mutex.
struct GuardSlot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
};
constexpr int kSlots = 512;
GuardSlot g_slots[kSlots];
std::mutex g_slotLock;
struct sigaction g_previous {};
long g_pageSize = 4096;

void OnSigbus(int sig, siginfo_t* info, void* context)
{
    const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
    for (auto& slot : g_slots) {
        if (addr >= slot.begin.load(std::memory_order_acquire) && addr < slot.end.load(std::memory_order_acquire)) {
            const uintptr_t page = addr & ~static_cast<uintptr_t>(g_pageSize - 1);
            // A private zero page over the lost one; the faulting read is then retried.
            if (::mmap(reinterpret_cast<void*>(page), static_cast<size_t>(g_pageSize), PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
                return;
        }
    }
    if (g_previous.sa_flags & SA_SIGINFO) {
        g_previous.sa_sigaction(sig, info, context);
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
    } else {
        // Returning re-runs the faulting access, which now ends the process as it would have.
        ::signal(SIGBUS, SIG_DFL);
    }
}

void InstallGuard()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_pageSize = ::sysconf(_SC_PAGESIZE);
        struct sigaction sa {};
        sa.sa_sigaction = OnSigbus;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &g_previous);
    });
}

int ClaimSlot(uintptr_t begin, uintptr_t end)
{
    std::lock_guard<std::mutex> guard(g_slotLock);
    for (int i = 0; i < kSlots; ++i) {
        if (g_slots[i].end.load(std::memory_order_relaxed) == 0) {
            g_slots[i].begin.store(begin, std::memory_order_release);
            g_slots[i].end.store(end, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void ReleaseSlot(int i)
{
    std::lock_guard<std::mutex> guard(g_slotLock);
    g_slots[i].end.store(0, std::memory_order_release);
    g_slots[i].begin.store(0, std::memory_order_release);
}

}  // namespace

bool MappedFile::Open(const std::string& path)
{
    Close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

const void* MappedFile::MapView(uint64_t offset, size_t length)
{
    UnmapView();
    if (fd_ < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const auto size = static_cast<uint64_t>(st.st_size);
    if (offset >= size) return nullptr;
    if (length == 0 || length > size - offset) length = static_cast<size_t>(size - offset);
    InstallGuard();
    const uint64_t aligned = offset & ~static_cast<uint64_t>(g_pageSize - 1);
    const size_t lead = static_cast<size_t>(offset - aligned);
    void* base = ::mmap(nullptr, length + lead, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(aligned));
    if (base == MAP_FAILED) return nullptr;
    const auto begin = reinterpret_cast<uintptr_t>(base);
    const int slot = ClaimSlot(begin, begin + length + lead);
    if (slot < 0) {
        // Without a guard entry a shrinking file could crash the reader: refuse the view.
        ::munmap(base, length + lead);
        return nullptr;
    }
    base_ = base;
    mapped_ = length + lead;
    slot_ = slot;
    viewSize_ = length;
    return static_cast<const char*>(base) + lead;
}

void MappedFile::UnmapView()
{
    if (!base_) return;
    ::munmap(base_, mapped_);
    // Only after the pages are gone may the slot serve another view.
    ReleaseSlot(slot_);
    base_ = nullptr;
    mapped_ = 0;
    slot_ = -1;
    viewSize_ = 0;
}

void MappedFile::Close()
{
    UnmapView();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
