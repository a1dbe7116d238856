/*
 * Gives the item-information jobs their tag readers and codec texts. The audio side keeps a
 * replaceable factory behind a lock and makes a new reader per call; the video side keeps only a
 * flag and a time limit, and turns each probe's status into a result number.
 */
#include "core/base/TwkMediaLibraries.h"

#include "platform/text/utf.h"
#include "platform/video/codec_probe.h"

namespace twk {

bool TwkAudioTagDll::Load()
{
    return LoadWith([] { return platform::audio::MakeTagLibReader(); });
}

bool TwkAudioTagDll::LoadWith(Backend backend)
{
    std::lock_guard guard(lock_);
    backend_ = std::move(backend);
    return static_cast<bool>(backend_);
}

void TwkAudioTagDll::Unload()
{
    std::lock_guard guard(lock_);
    backend_ = nullptr;
}

bool TwkAudioTagDll::IsLoaded() const
{
    std::lock_guard guard(lock_);
    return static_cast<bool>(backend_);
}

std::unique_ptr<platform::audio::TagReader> TwkAudioTagDll::CreateReader() const
{
    // The factory is copied under the lock and run after it, so a slow backend holds up no other
    // caller, and an Unload meanwhile cannot destroy the callable in use.
    Backend backend;
    {
        std::lock_guard guard(lock_);
        backend = backend_;
    }
    return backend ? backend() : nullptr;
}

bool TwkVideoInfoDll::Load()
{
    // The media libraries themselves are opened, quiet, by the first probe: opening them here would
    // cost every start the loading of about a hundred shared objects.
    loaded_ = true;
    return true;
}

void TwkVideoInfoDll::Unload() { loaded_ = false; }

int TwkVideoInfoDll::GetCodecText(const std::u16string& path, std::u16string& text) const
{
    text.clear();
    if (!loaded_.load()) return kFailed;
    std::string line;
    using platform::video::ProbeStatus;
    switch (platform::video::ProbeCodecText(platform::Utf16ToUtf8(path), Limit(), line)) {
    case ProbeStatus::kOk:
        text = platform::Utf8ToUtf16(line);
        return kOk;
    case ProbeStatus::kMissing: return kMissing;
    case ProbeStatus::kTimedOut: return kTimedOut;
    case ProbeStatus::kError: break;
    }
    return kFailed;
}

}  // namespace twk
