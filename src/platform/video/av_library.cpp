#include "platform/video/av_library.h"

#include "platform/image_plugin/shared_object.h"

#include <mutex>
#include <string>

namespace platform::video {

namespace {

#define TWK_AV_STR2(x) #x
#define TWK_AV_STR(x) TWK_AV_STR2(x)
// The names the libraries' major versions give them: the same interface as the headers used here.
constexpr const char* kUtil = "libavutil.so." TWK_AV_STR(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kCodec = "libavcodec.so." TWK_AV_STR(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kFormat = "libavformat.so." TWK_AV_STR(LIBAVFORMAT_VERSION_MAJOR);

template <typename F>
bool Bind(const image_plugin::SharedObject& from, const char* name, F& out)
{
    out = reinterpret_cast<F>(from.Symbol(name));
    return out != nullptr;
}

const AvLibrary* Open()
{
    // Never closed (see the header): held through a pointer that is never freed.
    struct Libraries {
        image_plugin::SharedObject util, codec, format;
    };
    static Libraries* const libraries = new Libraries;
    image_plugin::SharedObject& util = libraries->util;
    image_plugin::SharedObject& codec = libraries->codec;
    image_plugin::SharedObject& format = libraries->format;
    if (!util.Open(kUtil) || !codec.Open(kCodec) || !format.Open(kFormat)) return nullptr;
    static AvLibrary av{};
    const bool all = Bind(format, "avformat_alloc_context", av.avformat_alloc_context) &&
                     Bind(format, "avformat_open_input", av.avformat_open_input) &&
                     Bind(format, "avformat_find_stream_info", av.avformat_find_stream_info) &&
                     Bind(format, "avformat_close_input", av.avformat_close_input) &&
                     Bind(codec, "avcodec_alloc_context3", av.avcodec_alloc_context3) &&
                     Bind(codec, "avcodec_parameters_to_context", av.avcodec_parameters_to_context) &&
                     Bind(codec, "avcodec_string", av.avcodec_string) &&
                     Bind(codec, "avcodec_free_context", av.avcodec_free_context) &&
                     Bind(util, "av_dict_set", av.av_dict_set) && Bind(util, "av_dict_free", av.av_dict_free) &&
                     Bind(util, "av_strerror", av.av_strerror) && Bind(util, "av_log_set_level", av.av_log_set_level);
    if (!all) return nullptr;
    // Both programs over this layer answer through their results; the libraries' complaints about
    // odd files would only fill the standard error stream.
    av.av_log_set_level(AV_LOG_QUIET);
    return &av;
}

}  // namespace

const AvLibrary* Av()
{
    static const AvLibrary* const av = Open();
    return av;
}

}  // namespace platform::video
