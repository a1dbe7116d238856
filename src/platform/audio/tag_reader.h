#pragma once
// Reading the tags and stream figures of an audio file: a small contract with one backend over
// TagLib. Callers hold the contract, so a missing or failing backend can be stood in for.
//
// One reader handles one file at a time and one thread at a time; separate readers are independent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::audio {

class TagReader {
public:
    virtual ~TagReader() = default;

    // Opens the file (bytes, as the file system names it); false when it cannot be read as audio.
    virtual bool Open(const std::string& path) = 0;
    virtual void Close() = 0;

    // The stream's figures; 0 when unknown. BitRate in kb/s, Length in seconds.
    virtual uint32_t Channels() = 0;
    virtual uint32_t BitRate() = 0;
    virtual uint32_t SampleRate() = 0;
    virtual uint32_t Length() = 0;
    // A tag's text; nothing when the tag is absent or empty.
    virtual std::optional<std::u16string> Title() = 0;
    virtual std::optional<std::u16string> Artist() = 0;
    virtual std::optional<std::u16string> Album() = 0;
    virtual std::optional<std::u16string> Comment() = 0;
    virtual std::optional<std::u16string> Genre() = 0;
    // 0 when absent.
    virtual uint32_t Year() = 0;
    virtual uint32_t Track() = 0;
};

// A reader over TagLib, made by the module beside the program (opened on the first call, so TagLib
// costs nothing at start-up); null when that module cannot be loaded. Only regular files (or links
// to them) are opened: a pipe or device named like an audio file could block the read for good.
std::unique_ptr<TagReader> MakeTagLibReader();

}  // namespace platform::audio
