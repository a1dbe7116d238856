#pragma once
// Opening a local media file with libavformat the one safe way both readers use: only the file
// protocol, reached through an explicit "file:" URL, with the caller's interrupt callback in place
// before the first read.

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace platform::video {

// avformat_open_input of path (bytes) with `interrupt`; the context in *out on success, else a
// negative AVERROR with *out null.
int OpenLocalInput(const std::string& path, const AVIOInterruptCB& interrupt, AVFormatContext** out);

}  // namespace platform::video
