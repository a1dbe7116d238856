/*
 * Checks how VideoFile opens media files and grabs single frames as bottom-up BGR bitmaps. The
 * ramp videos carry their frame number in the picture: a grabbed frame is reduced to two mean
 * brightnesses, which are turned back into a number and compared with the one asked for. That
 * tells a wrong frame from a right one even where the reported time looks fine. The other cases
 * cover row layout, audio without video, unreadable input, odd file names and stopping. Open comes
 * before any grab, and its stop check stays in use for later grabs.
 */
#include "platform/video/video_file.h"

#include "support/media_util.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>

namespace {

using platform::video::DibFrame;
using platform::video::GrabStatus;
using platform::video::OpenError;
using platform::video::VideoFile;

// Times count in units of 100 ns, so one second is 10,000,000 and a frame at 25 a second lasts
// 400,000.
constexpr int64_t kSecond = 10'000'000;
constexpr int64_t kFrame25 = kSecond / 25;

// The mean luma of a column range of a bottom-up BGR frame, back in the video's limited range.
double MeanLuma(const DibFrame& f, int x0, int x1)
{
    // Only the green byte of each pixel is read, which is enough for a grey picture. Row order
    // does not matter to a mean. Full-range 0 maps back to 16 and 255 to 235. The column range
    // must not be empty, as its width is a divisor.
    double sum = 0;
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* row = f.bits.data() + static_cast<size_t>(y) * f.stride;
        for (int x = x0; x < x1; ++x) sum += row[x * 3 + 1];
    }
    const double rgb = sum / (static_cast<double>(f.height) * (x1 - x0));
    return 16 + rgb * 219.0 / 255.0;
}

int FrameNumberShown(const DibFrame& f)
{
    // The number is spread over the left and right halves. At width 160 the means cover columns 4
    // to 75 and 84 to 155, which keeps the borders and the seam between the halves out.
    return twk_test::RampFrameNumber(MeanLuma(f, 4, f.width / 2 - 4), MeanLuma(f, f.width / 2 + 4, f.width - 4));
}

class VideoFileTest : public twk_test::TempDirTest {};

TEST_F(VideoFileTest, GrabsTheFrameAtEachPositionNotTheNearestKeyframe)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // A keyframe interval of 300 leaves most positions far from a keyframe, so a grab that stopped
    // at the nearest one would show another number. The huge scene-change threshold keeps the
    // encoder from adding keyframes of its own.
    const Case cases[] = {
        {"ramp.avi", {}},
        {"ramp-h264.mp4", {"-c:v", "libx264", "-g", "300", "-crf", "10"}},
        // Transport streams start at about 1.4 s and seek by searching timestamps.
        {"ramp-mpeg2.ts", {"-c:v", "mpeg2video", "-g", "300", "-sc_threshold", "1000000000", "-q:v", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = c.args.empty() ? twk_test::RampVideo() : twk_test::RampVideo(c.name, c.args);
        ASSERT_FALSE(path.empty());
        VideoFile video;
        ASSERT_EQ(video.Open(path.string(), {}), OpenError::kNone);
        ASSERT_TRUE(video.HasVideo());
        EXPECT_NEAR(static_cast<double>(video.Duration()), twk_test::kRampSeconds * kSecond, 0.2 * kSecond);
        // Out of order on purpose: every grab seeks on its own.
        for (int64_t frameNo : {250, 500, 30 * 25 + 7, 3, 0, 49 * 25 + 24}) {
            SCOPED_TRACE(frameNo);
            DibFrame f;
            ASSERT_EQ(video.GrabAt(frameNo * kFrame25, f), GrabStatus::kFrame);
            EXPECT_EQ(f.width, 160);
            EXPECT_EQ(f.height, 120);
            // Half a frame is 200,000 units, so the time of a neighbouring frame, 400,000 away,
            // fails.
            EXPECT_NEAR(static_cast<double>(f.time), static_cast<double>(frameNo * kFrame25), kFrame25 / 2);
            EXPECT_EQ(FrameNumberShown(f), frameNo);
        }
    }
}

TEST_F(VideoFileTest, APositionPastTheEndGivesTheLastFrame)
{
    const auto path = twk_test::RampVideo();
    ASSERT_FALSE(path.empty());
    VideoFile video;
    ASSERT_EQ(video.Open(path.string(), {}), OpenError::kNone);
    DibFrame f;
    ASSERT_EQ(video.GrabAt(60 * kSecond, f), GrabStatus::kFrame);
    // Frames count from 0, hence the minus one.
    EXPECT_EQ(FrameNumberShown(f), twk_test::kRampSeconds * 25 - 1);
}

TEST_F(VideoFileTest, OddSizedFramesAreStoredBottomUpWithPaddedRows)
{
    // White above the middle, black below it; the odd width leaves one padding byte a row.
    const auto path = twk_test::HalvesVideo();
    ASSERT_FALSE(path.empty());
    VideoFile video;
    ASSERT_EQ(video.Open(path.string(), {}), OpenError::kNone);
    DibFrame f;
    ASSERT_EQ(video.GrabAt(0, f), GrabStatus::kFrame);
    ASSERT_EQ(f.width, 321);
    ASSERT_EQ(f.height, 241);
    // 321 pixels take 963 bytes, rounded up to 964, the next multiple of four. The size assertion
    // below guards the raw indexing that follows.
    EXPECT_EQ(f.stride, 964u);
    ASSERT_EQ(f.bits.size(), 964u * 241u);
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* row = f.bits.data() + static_cast<size_t>(y) * f.stride;
        EXPECT_EQ(row[963], 0) << "padding of stored row " << y;
    }
    const uint8_t* firstStored = f.bits.data();
    const uint8_t* lastStored = f.bits.data() + 240u * f.stride;
    for (int x : {0, 160, 320}) {
        EXPECT_LT(firstStored[x * 3 + 1], 10) << "the bottom row comes first";
        EXPECT_GT(lastStored[x * 3 + 1], 245) << "the top row comes last";
    }
}

TEST_F(VideoFileTest, AudioOnlyOpensWithoutVideo)
{
    // A cover picture is no video.
    for (const auto& path : {twk_test::SineAudio(), twk_test::SineWithCover()}) {
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        VideoFile video;
        ASSERT_EQ(video.Open(path.string(), {}), OpenError::kNone);
        EXPECT_FALSE(video.HasVideo());
        EXPECT_TRUE(video.HasDecodableStream());
        DibFrame f;
        // Having no picture to give is a result of its own, apart from a stop.
        EXPECT_EQ(video.GrabAt(0, f), GrabStatus::kNoFrame);
    }
}

TEST_F(VideoFileTest, FilesThatAreNotMediaFailToOpen)
{
    const auto ramp = twk_test::RampVideo("ramp-h264.mp4", {"-c:v", "libx264", "-g", "300", "-crf", "10"});
    ASSERT_FALSE(ramp.empty());
    const std::string whole = twk_test::ReadFile(ramp);
    std::string noise(64 * 1024, '\0');
    uint32_t x = 12345;
    // A fixed seed and wrapping 32-bit arithmetic give the same noise on every run; the top byte
    // of each state is used.
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty.mp4", ""},
        {"noise.avi", noise},
        // The index of an MP4 comes at its end; without it nothing can be read.
        {"cut.mp4", whole.substr(0, whole.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoFile video;
        const OpenError e = video.Open(WriteFile(c.name, c.bytes).string(), {});
        // Either answer will do, since damaged bytes may fail at recognising the format or at
        // reading it.
        EXPECT_TRUE(e == OpenError::kInvalidData || e == OpenError::kUnknownFormat) << static_cast<int>(e);
        EXPECT_FALSE(video.HasVideo());
    }
    VideoFile missing;
    EXPECT_EQ(missing.Open((dir() / "missing.mp4").string(), {}), OpenError::kCannotRead);
}

TEST_F(VideoFileTest, NamesThatLookLikeProtocolsAreFileNames)
{
    const auto ramp = twk_test::RampVideo();
    ASSERT_FALSE(ramp.empty());
    for (const char* name : {"concat:x.avi", "subfile,,start,0,end,0,,:y.avi", "100%.avi"}) {
        SCOPED_TRACE(name);
        // The ramp opens under its own name, so a failure here points at the new name.
        std::filesystem::copy_file(ramp, dir() / name);
        VideoFile video;
        ASSERT_EQ(video.Open((dir() / name).string(), {}), OpenError::kNone);
        EXPECT_TRUE(video.HasVideo());
    }
}

TEST_F(VideoFileTest, TheStopCheckEndsOpeningAndGrabbing)
{
    const auto path = twk_test::RampVideo();
    ASSERT_FALSE(path.empty());
    VideoFile refused;
    EXPECT_EQ(refused.Open(path.string(), [] { return true; }), OpenError::kStopped);

    // Declared before the video that keeps a check referring to it, so it outlives that video.
    std::atomic<bool> stop{false};
    VideoFile video;
    ASSERT_EQ(video.Open(path.string(), [&] { return stop.load(); }), OpenError::kNone);
    stop = true;
    DibFrame f;
    EXPECT_EQ(video.GrabAt(20 * kSecond, f), GrabStatus::kStopped);
    // A stop is final for the opened file, whatever the check answers later.
    stop = false;
    EXPECT_EQ(video.GrabAt(20 * kSecond, f), GrabStatus::kStopped);
    // The stop sticks to the object, not to the path: a new VideoFile on the same file grabs
    // normally, and 20 seconds at 25 frames is frame 500.
    VideoFile again;
    ASSERT_EQ(again.Open(path.string(), [&] { return stop.load(); }), OpenError::kNone);
    ASSERT_EQ(again.GrabAt(20 * kSecond, f), GrabStatus::kFrame);
    EXPECT_EQ(FrameNumberShown(f), 500);
}

}  // namespace
