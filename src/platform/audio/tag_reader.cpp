#include "platform/audio/tag_reader.h"

#include "platform/fs/app_folders.h"
#include "platform/image_plugin/shared_object.h"
#include "platform/text/utf.h"

namespace platform::audio {

namespace {

using MakeReader = TagReader* (*)();

// Built beside the program (see the module's source).
constexpr const char16_t* kModule = u"tag_reader_taglib.so";

// The module is opened once, from the program's folder, and kept: readers it made may still live.
MakeReader Maker()
{
    static const MakeReader maker = [] {
        const std::u16string folder = ProgramFolder();
        if (folder.empty()) return MakeReader(nullptr);
        const image_plugin::SharedObject* so = image_plugin::KeptLibrary(Utf16ToUtf8(folder + kModule).c_str());
        MakeReader make = nullptr;
        return so && image_plugin::BindSymbol(*so, "twk_tag_reader_new", make) ? make : nullptr;
    }();
    return maker;
}

}  // namespace

std::unique_ptr<TagReader> MakeTagLibReader()
{
    const MakeReader make = Maker();
    return std::unique_ptr<TagReader>(make ? make() : nullptr);
}

}  // namespace platform::audio
