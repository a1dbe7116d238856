#pragma once
// A one-line description of a media file's streams ("Video: mpeg4 ..., 320x240 / Audio: mp3, ..."),
// read with libavformat and libavcodec under a time limit.
//
// The probe runs on a thread of its own, so the caller gets its answer when the limit runs out
// whatever the file does. The reader's interrupt callback stops it at the limit; a probe stuck
// inside a system call (a pipe nobody writes, a stalled network mount) cannot see the callback and
// is abandoned: its thread is detached, owns everything it touches, and ends by itself when the call
// returns. It is never killed, since a thread killed inside a library would leave the library's
// locks and state behind. Abandoned probes still running are counted and capped; past the cap a new
// probe answers "timed out" at once instead of starting yet another thread.
//
// Only the file protocol is used. Any thread; probes do not wait for each other.

#include <chrono>
#include <cstdint>
#include <string>

namespace platform::video {

enum class ProbeStatus {
    kOk,        // text holds the description
    kError,     // not readable as media; text holds the reader's error
    kTimedOut,  // the limit ran out, or too many abandoned probes are still stuck
    kMissing,   // no such file
};

inline constexpr uint32_t kMaxStuckProbes = 8;

ProbeStatus ProbeCodecText(const std::string& path, std::chrono::milliseconds limit, std::string& text);

// Abandoned probes whose thread has not ended yet.
uint32_t StuckProbeCount();
// Probes abandoned since the program started.
uint64_t AbandonedProbeCount();

}  // namespace platform::video
