#include "platform/video/video_file.h"

#include "platform/fs/path_kind.h"
#include "platform/video/format_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

namespace platform::video {

namespace {

constexpr AVRational k100ns{1, 10'000'000};

// Several grabbers may run at once (one per thumbnail being made), so each decodes on few threads.
constexpr int kDecoderThreads = 2;

// How far before the position a seek retries when the stream's seek landed after it (streams
// without an index, such as MPEG transport streams, seek by searching timestamps).
constexpr int64_t kBackoffSeconds[] = {1, 5, 30};

OpenError OpenErrorOf(int err)
{
    switch (err) {
    case AVERROR_INVALIDDATA:
    case AVERROR_EOF:
        return OpenError::kInvalidData;
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_PROTOCOL_NOT_FOUND:
        return OpenError::kUnknownFormat;
    case AVERROR(ENOMEM):
        return OpenError::kNoMemory;
    case AVERROR(EACCES):
    case AVERROR(EPERM):
    case AVERROR(EIO):
    case AVERROR(ENOENT):
    case AVERROR(EISDIR):
        return OpenError::kCannotRead;
    case AVERROR_EXIT:
        return OpenError::kStopped;
    default:
        return OpenError::kOther;
    }
}

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// The stream's display matrix as quarter turns counterclockwise (0-3); 0 without one. Phones store
// portrait video as landscape frames with such a matrix.
int QuarterTurns(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t)) return 0;
    int32_t m[9];
    std::memcpy(m, matrix, sizeof m);
    const double degrees = av_display_rotation_get(m);
    if (std::isnan(degrees)) return 0;
    const long turns = std::lround(degrees / 90.0) % 4;
    return static_cast<int>(turns < 0 ? turns + 4 : turns);
}

}  // namespace

struct VideoFile::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwsContext* scaler = nullptr;
    int streamIndex = -1;
    int turns = 0;  // quarter turns counterclockwise that show the chosen stream upright
    bool anyDecodable = false;
    bool stopped = false;  // a stop may have cut a read or seek short: the reader's state is unknown
    StopCheck stop;

    ~Impl()
    {
        sws_freeContext(scaler);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    static int Interrupt(void* self) { return static_cast<Impl*>(self)->Stopping() ? 1 : 0; }
    bool Stopping() const { return stop && stop(); }

    AVStream* Stream() const { return format->streams[streamIndex]; }

    // The file's start in the stream's time base: positions count from there, and transport
    // streams start well after 0.
    int64_t StartTs() const
    {
        if (format->start_time != AV_NOPTS_VALUE)
            return av_rescale_q(format->start_time, AV_TIME_BASE_Q, Stream()->time_base);
        return Stream()->start_time != AV_NOPTS_VALUE ? Stream()->start_time : 0;
    }

    void ChooseStream();
    bool OpenDecoder(AVStream* stream);
    enum class Pass { kFrame,
                      kNoFrame,
                      kRetryEarlier,
                      kNoKeyframe,
                      kStopped,
                      kNoMemory };
    Pass DecodeFrom(int64_t seekTs, int64_t target, bool gateOnKey, bool mayRetry, FramePtr& result);
    GrabStatus Convert(const AVFrame& frame, DibFrame& out);
};

void VideoFile::Impl::ChooseStream()
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (avcodec_find_decoder(format->streams[i]->codecpar->codec_id)) anyDecodable = true;
    }
    // The demuxer's own choice first, then any other video stream; cover pictures are not video.
    std::vector<int> candidates;
    const int best = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0) candidates.push_back(best);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != best) candidates.push_back(static_cast<int>(i));
    }
    for (int i : candidates) {
        AVStream* st = format->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        if (OpenDecoder(st)) {
            streamIndex = i;
            turns = QuarterTurns(st);
            break;
        }
    }
    // Only the chosen stream is read from now on.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;
    }
}

bool VideoFile::Impl::OpenDecoder(AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return false;
    if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0) {
        avcodec_free_context(&ctx);
        return false;
    }
    ctx->pkt_timebase = stream->time_base;
    ctx->thread_count = kDecoderThreads;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return false;
    }
    decoder = ctx;
    return true;
}

VideoFile::Impl::Pass VideoFile::Impl::DecodeFrom(int64_t seekTs, int64_t target, bool gateOnKey, bool mayRetry,
                                                  FramePtr& result)
{
    // A failed seek leaves the reader where it was; decoding on from there still finds a frame at or
    // after the position when the position lies ahead.
    if (av_seek_frame(format, streamIndex, seekTs, AVSEEK_FLAG_BACKWARD) < 0)
        avformat_seek_file(format, streamIndex, INT64_MIN, seekTs, seekTs, 0);
    avcodec_flush_buffers(decoder);

    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    FramePtr last(av_frame_alloc());
    if (!packet || !frame || !last) return Pass::kNoMemory;
    bool haveLast = false;
    bool waitingForKey = gateOnKey;

    // Takes every frame the decoder has ready; kFrame once one is at or after the position.
    auto drain = [&]() -> bool {
        for (;;) {
            const int r = avcodec_receive_frame(decoder, frame.get());
            if (r < 0) return false;
            const int64_t ts = frame->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE || ts >= target) return true;
            av_frame_unref(last.get());
            av_frame_move_ref(last.get(), frame.get());
            haveLast = true;
        }
    };

    for (;;) {
        if (Stopping()) return Pass::kStopped;
        const int r = av_read_frame(format, packet.get());
        if (r == AVERROR_EXIT) return Pass::kStopped;
        if (r < 0) break;  // the end, or a read error: what was decoded so far still counts
        if (packet->stream_index != streamIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        if (waitingForKey) {
            // Frames before the first keyframe after a seek decode to garbage.
            if (!(packet->flags & AV_PKT_FLAG_KEY)) {
                av_packet_unref(packet.get());
                continue;
            }
            const int64_t keyTs = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (mayRetry && keyTs != AV_NOPTS_VALUE && keyTs > target) {
                av_packet_unref(packet.get());
                return Pass::kRetryEarlier;
            }
            waitingForKey = false;
        }
        // A damaged packet is dropped; the decoder resynchronises on the following ones.
        avcodec_send_packet(decoder, packet.get());
        av_packet_unref(packet.get());
        if (drain()) {
            result = std::move(frame);
            return Pass::kFrame;
        }
    }
    // No keyframe between the seek point and the end: one may come earlier.
    if (waitingForKey) return mayRetry ? Pass::kRetryEarlier : Pass::kNoKeyframe;
    avcodec_send_packet(decoder, nullptr);
    if (drain()) {
        result = std::move(frame);
        return Pass::kFrame;
    }
    if (haveLast) {
        result = std::move(last);
        return Pass::kFrame;
    }
    return Pass::kNoFrame;
}

GrabStatus VideoFile::Impl::Convert(const AVFrame& frame, DibFrame& out)
{
    const int fw = frame.width;
    const int fh = frame.height;
    if (fw <= 0 || fh <= 0) return GrabStatus::kNoFrame;
    // Non-square samples (anamorphic video) are shown wider or narrower than stored: one side is
    // shrunk to the shape shown, never the other enlarged.
    int w = fw, h = fh;
    const AVRational sar = av_guess_sample_aspect_ratio(format, Stream(), const_cast<AVFrame*>(&frame));
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) {
        if (sar.num > sar.den) h = static_cast<int>(std::max<int64_t>(1, av_rescale(fh, sar.den, sar.num)));
        else w = static_cast<int>(std::max<int64_t>(1, av_rescale(fw, sar.num, sar.den)));
    }
    scaler = sws_getCachedContext(scaler, fw, fh, static_cast<AVPixelFormat>(frame.format), w, h, AV_PIX_FMT_BGR24,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler) return GrabStatus::kNoFrame;
    // The stream's own colour matrix and range, so that colours match other players.
    const int* coefficients = sws_getCoefficients(frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT
                                                                                            : frame.colorspace);
    const int srcRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    int* invTable = nullptr;
    int* table = nullptr;
    int curSrcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(scaler, &invTable, &curSrcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0) {
        sws_setColorspaceDetails(scaler, coefficients, srcRange || curSrcRange, table, 1, brightness, contrast,
                                 saturation);
    }

    // Converted top-down into a buffer of the scaler's own alignment (its vector code may write a
    // little past a row), then stored bottom-up with rows padded to 4 bytes.
    uint8_t* rows[4] = {};
    int linesize[4] = {};
    if (av_image_alloc(rows, linesize, w, h, AV_PIX_FMT_BGR24, 64) < 0) return GrabStatus::kNoMemory;
    sws_scale(scaler, frame.data, frame.linesize, 0, fh, rows, linesize);

    // Turned as the display matrix says: the picture as players show it.
    const int ow = turns % 2 ? h : w;
    const int oh = turns % 2 ? w : h;
    const uint32_t rowBytes = static_cast<uint32_t>(ow) * 3;
    const uint32_t stride = (rowBytes + 3) & ~3u;
    try {
        out.bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(oh), 0);
    } catch (const std::bad_alloc&) {
        av_freep(&rows[0]);
        return GrabStatus::kNoMemory;
    }
    const auto source = [&](int x, int y) { return rows[0] + static_cast<size_t>(y) * linesize[0] + size_t{3} * x; };
    for (int y = 0; y < oh; ++y) {
        uint8_t* row = out.bits.data() + static_cast<size_t>(oh - 1 - y) * stride;
        if (turns == 0) {
            std::memcpy(row, source(0, y), rowBytes);
            continue;
        }
        for (int x = 0; x < ow; ++x) {
            // The source pixel shown at (x, y) after the turns counterclockwise.
            const uint8_t* p = turns == 1 ? source(w - 1 - y, x) : turns == 2 ? source(w - 1 - x, h - 1 - y)
                                                                              : source(y, h - 1 - x);
            std::memcpy(row + size_t{3} * x, p, 3);
        }
    }
    av_freep(&rows[0]);
    out.width = ow;
    out.height = oh;
    out.stride = stride;
    const int64_t ts = frame.best_effort_timestamp;
    out.time = ts == AV_NOPTS_VALUE ? 0 : av_rescale_q(ts - StartTs(), Stream()->time_base, k100ns);
    return GrabStatus::kFrame;
}

void SilenceLibraryLog()
{
    av_log_set_level(AV_LOG_QUIET);
}

VideoFile::VideoFile() : impl_(std::make_unique<Impl>()) {}

VideoFile::~VideoFile() = default;

OpenError VideoFile::Open(const std::string& path, StopCheck stop)
{
    impl_ = std::make_unique<Impl>();
    impl_->stop = std::move(stop);
    // Opening a pipe or a device could block for good, out of reach of any stop check.
    if (!IsRegularFile(path)) return OpenError::kCannotRead;
    AVFormatContext* format = nullptr;
    int r = OpenLocalInput(path, AVIOInterruptCB{&Impl::Interrupt, impl_.get()}, &format);
    if (r < 0) return OpenErrorOf(r);
    impl_->format = format;
    r = avformat_find_stream_info(format, nullptr);
    if (r < 0) return OpenErrorOf(r);
    if (impl_->Stopping()) return OpenError::kStopped;
    impl_->ChooseStream();
    return OpenError::kNone;
}

bool VideoFile::HasVideo() const
{
    return impl_->format && impl_->decoder;
}

bool VideoFile::HasDecodableStream() const
{
    return impl_->format && impl_->anyDecodable;
}

int64_t VideoFile::Duration() const
{
    const AVFormatContext* format = impl_->format;
    if (!format) return 0;
    int64_t d = 0;
    if (format->duration != AV_NOPTS_VALUE) {
        d = av_rescale_q(format->duration, AV_TIME_BASE_Q, k100ns);
    } else if (impl_->streamIndex >= 0 && impl_->Stream()->duration != AV_NOPTS_VALUE) {
        d = av_rescale_q(impl_->Stream()->duration, impl_->Stream()->time_base, k100ns);
    }
    return d > 0 ? d : 0;
}

GrabStatus VideoFile::GrabAt(int64_t position, DibFrame& out)
{
    Impl& d = *impl_;
    if (!HasVideo()) return GrabStatus::kNoFrame;
    if (d.stopped || d.Stopping()) {
        d.stopped = true;
        return GrabStatus::kStopped;
    }
    const AVRational tb = d.Stream()->time_base;
    const int64_t start = d.StartTs();
    const int64_t target = start + av_rescale_q(position < 0 ? 0 : position, k100ns, tb);

    // Seeks by decoding timestamp (transport streams) can land after the position: each retry
    // starts further back, the last one before the file's start.
    FramePtr frame;
    const int64_t oneSecond = av_rescale_q(1, AVRational{1, 1}, tb);
    int64_t seekTs = target;
    bool gateOnKey = true;
    for (size_t attempt = 0;;) {
        const bool mayRetry = attempt <= std::size(kBackoffSeconds);
        const Impl::Pass pass = d.DecodeFrom(seekTs, target, gateOnKey, mayRetry, frame);
        switch (pass) {
        case Impl::Pass::kFrame:
            return d.Convert(*frame, out);
        case Impl::Pass::kNoFrame:
            return GrabStatus::kNoFrame;
        case Impl::Pass::kStopped:
            d.stopped = true;
            return GrabStatus::kStopped;
        case Impl::Pass::kNoMemory:
            return GrabStatus::kNoMemory;
        case Impl::Pass::kNoKeyframe:
            // Some streams mark no packet as a keyframe: decode whatever comes.
            if (!gateOnKey) return GrabStatus::kNoFrame;
            gateOnKey = false;
            break;
        case Impl::Pass::kRetryEarlier:
            seekTs = attempt < std::size(kBackoffSeconds) ? target - kBackoffSeconds[attempt] * oneSecond
                                                          : start - oneSecond;
            ++attempt;
            break;
        }
    }
}

}  // namespace platform::video
