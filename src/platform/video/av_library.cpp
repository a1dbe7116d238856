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

using image_plugin::BindSymbol;

const AvLibrary* Open()
{
    // Never closed (see the header).
    const image_plugin::SharedObject* utilLib = image_plugin::KeptLibrary(kUtil);
    const image_plugin::SharedObject* codecLib = utilLib ? image_plugin::KeptLibrary(kCodec) : nullptr;
    const image_plugin::SharedObject* formatLib = codecLib ? image_plugin::KeptLibrary(kFormat) : nullptr;
    if (!formatLib) return nullptr;
    const image_plugin::SharedObject& util = *utilLib;
    const image_plugin::SharedObject& codec = *codecLib;
    const image_plugin::SharedObject& format = *formatLib;
    static AvLibrary av{};
    const bool all = BindSymbol(format, "avformat_alloc_context", av.avformat_alloc_context) &&
                     BindSymbol(format, "avformat_open_input", av.avformat_open_input) &&
                     BindSymbol(format, "avformat_find_stream_info", av.avformat_find_stream_info) &&
                     BindSymbol(format, "avformat_close_input", av.avformat_close_input) &&
                     BindSymbol(codec, "avcodec_alloc_context3", av.avcodec_alloc_context3) &&
                     BindSymbol(codec, "avcodec_parameters_to_context", av.avcodec_parameters_to_context) &&
                     BindSymbol(codec, "avcodec_string", av.avcodec_string) &&
                     BindSymbol(codec, "avcodec_free_context", av.avcodec_free_context) &&
                     BindSymbol(util, "av_dict_set", av.av_dict_set) && BindSymbol(util, "av_dict_free", av.av_dict_free) &&
                     BindSymbol(util, "av_strerror", av.av_strerror) && BindSymbol(util, "av_log_set_level", av.av_log_set_level);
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
