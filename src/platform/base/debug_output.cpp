/*
 * Sends diagnostic text to standard error, with one environment check gating each write.
 */
#include "platform/base/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

bool DebugOutputEnabled()
{
    // Evaluated on the first call only, so changing TWK_DEBUG later in the process has no effect.
    static const bool enabled = [] {
        const char* v = std::getenv("TWK_DEBUG");
        return v && *v;
    }();
    return enabled;
}

void DebugOutput(std::string_view text)
{
    if (!DebugOutputEnabled() || text.empty()) return;
    static std::mutex lock;  // whole texts, never interleaved between threads
    std::lock_guard<std::mutex> hold(lock);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
