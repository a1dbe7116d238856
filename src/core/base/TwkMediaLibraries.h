#pragma once
// The two media libraries the core services hold for the item-information jobs: the audio-tag
// reader (TwkAudioTagDll, over TagLib) and the video-information reader (TwkVideoInfoDll, over
// libavformat and libavcodec, opened on first use). Load readies one at start-up and Unload lets it
// go at shut-down, on the UI thread. Until Load, and after Unload, a library answers as missing:
// the jobs then store no values and still finish.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/tag_reader.h"

namespace twk {

class TwkAudioTagDll {
public:
    // Makes one tag reader; may give null.
    using Backend = std::function<std::unique_ptr<platform::audio::TagReader>()>;

    // Loads the TagLib backend. True.
    bool Load();
    // Loads another backend (an empty one leaves the library unloaded); false when empty.
    bool LoadWith(Backend backend);
    void Unload();
    bool IsLoaded() const;

    // A new reader, or null when the library is not loaded or the backend gave none. Readers are
    // independent of each other, so reads on several workers never wait for one another.
    std::unique_ptr<platform::audio::TagReader> CreateReader() const;

private:
    mutable std::mutex lock_;  // guards backend_ only, never a read
    Backend backend_;
};

class TwkVideoInfoDll {
public:
    static constexpr std::chrono::milliseconds kDefaultLimit{5000};
    // GetCodecText's results.
    static constexpr int kOk = 0;
    static constexpr int kFailed = -1;    // not loaded, or the file is no readable media
    static constexpr int kTimedOut = -2;  // the limit ran out
    static constexpr int kMissing = -3;   // no such file

    // Readies the reader; the media libraries are opened (their diagnostics silenced) by the first
    // GetCodecText. True; a second call does nothing.
    bool Load();
    void Unload();
    bool IsLoaded() const { return loaded_.load(); }

    // The one-line description of path's streams in text. The probe runs on a thread of its own
    // and is given up after the limit (see platform/video/codec_probe.h); calls never wait for
    // each other. text is cleared unless the answer is kOk.
    int GetCodecText(const std::u16string& path, std::u16string& text) const;

    std::chrono::milliseconds Limit() const { return std::chrono::milliseconds(limitMs_.load()); }
    void SetLimit(std::chrono::milliseconds limit) { limitMs_ = limit.count(); }

private:
    std::atomic<bool> loaded_{false};
    std::atomic<int64_t> limitMs_{kDefaultLimit.count()};
};

}  // namespace twk
