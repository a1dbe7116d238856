#include "platform/video/format_input.h"

#include "platform/video/av_library.h"

namespace platform::video {

int OpenLocalInput(const std::string& path, const AVIOInterruptCB& interrupt, AVFormatContext** out)
{
    *out = nullptr;
    const AvLibrary* av = Av();
    if (!av) return AVERROR(ENOSYS);
    AVFormatContext* format = av->avformat_alloc_context();
    if (!format) return AVERROR(ENOMEM);
    format->interrupt_callback = interrupt;
    AVDictionary* options = nullptr;
    // A playlist or reference inside a media file must not make the reader reach any other protocol.
    av->av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The explicit protocol keeps a name such as "x:y" or "concat:a|b" a plain file name.
    const std::string url = "file:" + path;
    const int r = av->avformat_open_input(&format, url.c_str(), nullptr, &options);  // frees format on failure
    av->av_dict_free(&options);
    if (r < 0) return r;
    *out = format;
    return 0;
}

}  // namespace platform::video
