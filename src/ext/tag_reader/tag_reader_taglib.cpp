// The audio tag reader over TagLib, built as a module the program opens beside itself on the first
// audio file it describes: TagLib's loading and symbol binding then cost nothing at start-up.
// The module exports one function that makes a reader; the program owns and deletes it.

#include "platform/audio/tag_reader.h"

#include "platform/fs/path_kind.h"
#include "platform/text/utf.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tstring.h>

namespace {

using platform::audio::TagReader;

std::optional<std::u16string> TextOf(const TagLib::String& s)
{
    if (s.isEmpty()) return std::nullopt;
    return platform::Utf8ToUtf16(s.to8Bit(true));
}

uint32_t NonNegative(int v) { return v > 0 ? static_cast<uint32_t>(v) : 0; }

class TagLibReader : public TagReader {
public:
    bool Open(const std::string& path) override
    {
        Close();
        if (!platform::IsRegularFile(path)) return false;
        file_ = std::make_unique<TagLib::FileRef>(path.c_str(), true, TagLib::AudioProperties::Average);
        if (file_->isNull()) {
            file_.reset();
            return false;
        }
        return true;
    }
    void Close() override { file_.reset(); }

    uint32_t Channels() override { return Props() ? NonNegative(Props()->channels()) : 0; }
    uint32_t BitRate() override { return Props() ? NonNegative(Props()->bitrate()) : 0; }
    uint32_t SampleRate() override { return Props() ? NonNegative(Props()->sampleRate()) : 0; }
    uint32_t Length() override { return Props() ? NonNegative(Props()->lengthInSeconds()) : 0; }
    std::optional<std::u16string> Title() override { return Tag() ? TextOf(Tag()->title()) : std::nullopt; }
    std::optional<std::u16string> Artist() override { return Tag() ? TextOf(Tag()->artist()) : std::nullopt; }
    std::optional<std::u16string> Album() override { return Tag() ? TextOf(Tag()->album()) : std::nullopt; }
    std::optional<std::u16string> Comment() override { return Tag() ? TextOf(Tag()->comment()) : std::nullopt; }
    std::optional<std::u16string> Genre() override { return Tag() ? TextOf(Tag()->genre()) : std::nullopt; }
    uint32_t Year() override { return Tag() ? Tag()->year() : 0; }
    uint32_t Track() override { return Tag() ? Tag()->track() : 0; }

private:
    TagLib::AudioProperties* Props() const { return file_ ? file_->audioProperties() : nullptr; }
    TagLib::Tag* Tag() const { return file_ ? file_->tag() : nullptr; }

    std::unique_ptr<TagLib::FileRef> file_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) TagReader* twk_tag_reader_new() { return new TagLibReader; }
