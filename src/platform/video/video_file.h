#pragma once
// One video file opened for grabbing still frames, over libavformat, libavcodec and libswscale.
//
// Everything runs on the caller's thread. Instead of killing a reader that hangs on a slow or broken
// file, every blocking step asks the caller's stop check (through the demuxer's interrupt callback
// and between packets) and gives up as soon as it answers true.
//
// Only local files are read: the file protocol is the only one allowed, so a playlist or reference
// inside a media file cannot make the reader reach the network or any other protocol.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::video {

// A picture as a 24-bit device-independent bitmap: blue, green, red per pixel, each row padded to a
// multiple of 4 bytes with zero bytes, the bottom row first.
struct DibFrame {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t stride = 0;        // bytes per stored row
    std::vector<uint8_t> bits;  // stride * height bytes
    int64_t time = 0;           // the frame's time from the file's start, in 100 ns units
};

enum class OpenError {
    kNone,
    kInvalidData,    // not media data, or damaged beyond reading
    kUnknownFormat,  // no reader knows the format
    kNoMemory,
    kCannotRead,  // no permission, or an input/output error
    kStopped,     // the stop check said so
    kOther,
};

enum class GrabStatus {
    kFrame,     // a frame was delivered
    kNoFrame,   // the stream ended before any frame could be decoded
    kStopped,   // the stop check said so, now or in an earlier grab
    kNoMemory,  // a buffer could not be allocated
};

// Keeps the media libraries from writing their diagnostics to the standard error stream (a console
// program that answers only through its files and exit code).
void SilenceLibraryLog();

class VideoFile {
public:
    // Answers true when the work must end now (a deadline passed, the output went away).
    using StopCheck = std::function<bool()>;

    VideoFile();
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // Opens path (bytes, as the file system names it) and probes its streams. Only regular files
    // (or links to them) are opened: a pipe or device could block the open itself for good. A file without any
    // decodable video stream opens all the same: HasVideo() then says false.
    OpenError Open(const std::string& path, StopCheck stop);

    // A video stream (cover pictures of audio files do not count) that a decoder was opened for.
    bool HasVideo() const;
    // Any stream at all, of any kind, that the installed decoders could decode.
    bool HasDecodableStream() const;
    // The file's duration in 100 ns units; 0 when the file does not say.
    int64_t Duration() const;

    // Frames come as players show them: turned by the stream's display matrix (portrait phone
    // video) and, for non-square samples, shrunk on one side to the display aspect.
    //
    // Decodes the frame shown at position (100 ns units from the file's start): seeks to the
    // keyframe at or before it, then decodes forward to the first frame whose time is at or after
    // the position, so the result is accurate to the frame and never just the nearest keyframe.
    // Past the last frame the last frame is delivered. Once a grab was stopped, every later one
    // answers kStopped: the stop may have cut the reader short anywhere.
    GrabStatus GrabAt(int64_t position, DibFrame& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::video
