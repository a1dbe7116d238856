#pragma once
// The few functions of libavformat, libavcodec and libavutil that the stream description and the
// safe open need, reached through dlopen on first use instead of through the program's own links.
// The media libraries pull in about a hundred more shared objects whose loading and constructors
// would otherwise be paid by every start of the program, before its window, for a feature that a
// session may never use.
//
// The libraries are opened once, by whichever thread asks first, and stay loaded until the process
// ends (a probe thread that was given up may still be inside them).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace platform::video {

struct AvLibrary {
    decltype(&::avformat_alloc_context) avformat_alloc_context;
    decltype(&::avformat_open_input) avformat_open_input;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info;
    decltype(&::avformat_close_input) avformat_close_input;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context;
    decltype(&::avcodec_string) avcodec_string;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::av_dict_set) av_dict_set;
    decltype(&::av_dict_free) av_dict_free;
    decltype(&::av_strerror) av_strerror;
    decltype(&::av_log_set_level) av_log_set_level;
};

// The functions of the libraries of the version this program was built with, or null when one of
// them cannot be opened or lacks a function. Any thread; the first call opens them, with their
// diagnostics silenced.
const AvLibrary* Av();

}  // namespace platform::video
