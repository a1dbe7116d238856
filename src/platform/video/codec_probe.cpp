/*
 * Describes a media file's streams under a time limit. ProbeCodecText checks the path and the cap
 * on stuck probes, hands a shared ProbeCall to a detached thread and sleeps on its condition
 * variable until the deadline. RunProbe opens the file, builds the text and publishes it under the
 * call's lock. That same lock settles whether the probe finished or was abandoned, which keeps
 * g_stuck balanced.
 */
#include "platform/video/codec_probe.h"

#include "platform/video/av_library.h"
#include "platform/video/format_input.h"

#include <sys/stat.h>

#include <cerrno>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::video {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<uint32_t> g_stuck{0};
std::atomic<uint64_t> g_abandoned{0};

// Shared by the caller and the probe thread; the last one to let go frees it.
struct ProbeCall {
    // A copy, because the caller's string may be gone while an abandoned probe still runs.
    std::string path;
    Clock::time_point deadline;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> abandoned{false};
    int error = 0;
    std::string text;
};

int Interrupt(void* opaque)
{
    // A non-zero answer makes libavformat break off with AVERROR_EXIT.
    const auto* call = static_cast<const ProbeCall*>(opaque);
    return call->abandoned.load() || Clock::now() >= call->deadline ? 1 : 0;
}

std::string ErrorText(int err)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    // Without the libraries there is no message to fetch, and the text stays empty.
    if (const AvLibrary* av = Av()) av->av_strerror(err, buffer, sizeof buffer);
    return buffer;
}

// One line per stream, as libavcodec describes a decoder's parameters, joined with " / ".
std::string DescribeStreams(const AvLibrary& av, const AVFormatContext& format)
{
    std::string text;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        AVCodecContext* ctx = av.avcodec_alloc_context3(nullptr);
        if (!ctx) continue;
        if (av.avcodec_parameters_to_context(ctx, format.streams[i]->codecpar) >= 0) {
            char line[512] = {};
            av.avcodec_string(line, sizeof line, ctx, 0);
            if (line[0]) {
                if (!text.empty()) text += " / ";
                text += line;
            }
        }
        av.avcodec_free_context(&ctx);
    }
    return text;
}

void RunProbe(const std::shared_ptr<ProbeCall>& call)
{
    AVFormatContext* format = nullptr;
    int r = OpenLocalInput(call->path, AVIOInterruptCB{&Interrupt, call.get()}, &format);
    std::string text;
    if (r >= 0) {
        const AvLibrary& av = *Av();  // the open went through it
        r = av.avformat_find_stream_info(format, nullptr);
        // Whatever the streams' search found is still worth describing, unless it was cut short.
        if (r != AVERROR_EXIT && Interrupt(call.get()) == 0) {
            text = DescribeStreams(av, *format);
            // A description outweighs a failed search: a negative r becomes 0, which the caller
            // reports as kOk.
            if (!text.empty()) r = 0;
        }
        av.avformat_close_input(&format);
    }
    if (r < 0 && r != AVERROR_EXIT) text = ErrorText(r);
    bool wasAbandoned = false;
    {
        std::lock_guard guard(call->lock);
        call->error = r;
        call->text = std::move(text);
        call->done = true;
        // Read under the lock that publishes done: either the caller sees the result, or this
        // thread sees that it was abandoned. The caller raises g_stuck under the same lock, so the
        // decrement below cannot come first and wrap the unsigned count.
        wasAbandoned = call->abandoned.load();
    }
    call->finished.notify_all();
    if (wasAbandoned) --g_stuck;
}

}  // namespace

ProbeStatus ProbeCodecText(const std::string& path, std::chrono::milliseconds limit, std::string& text)
{
    text.clear();
    if (path.empty()) return ProbeStatus::kMissing;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ProbeStatus::kMissing : ProbeStatus::kError;
    if (g_stuck.load() >= kMaxStuckProbes) return ProbeStatus::kTimedOut;

    auto call = std::make_shared<ProbeCall>();
    call->path = path;
    // Set before the thread starts, so its start-up counts against the limit.
    call->deadline = Clock::now() + limit;
    try {
        std::thread([call] { RunProbe(call); }).detach();
    } catch (const std::system_error&) {
        return ProbeStatus::kError;
    }

    std::unique_lock guard(call->lock);
    // On timeout the predicate is checked once more, so a result published just in time still
    // counts.
    if (!call->finished.wait_until(guard, call->deadline, [&] { return call->done; })) {
        // Still inside the reader: it stops at its next check, or when its system call returns.
        call->abandoned = true;
        ++g_stuck;
        ++g_abandoned;
        return ProbeStatus::kTimedOut;
    }
    if (call->error == AVERROR_EXIT) return ProbeStatus::kTimedOut;
    text = std::move(call->text);
    // The file can vanish between the stat above and the open.
    if (call->error == AVERROR(ENOENT)) return ProbeStatus::kMissing;
    return call->error < 0 ? ProbeStatus::kError : ProbeStatus::kOk;
}

uint32_t StuckProbeCount() { return g_stuck.load(); }

uint64_t AbandonedProbeCount() { return g_abandoned.load(); }

}  // namespace platform::video
