#include "stillcap/Stillcap.h"

#include "platform/text/utf.h"
#include "support/helper_process.h"
#include "support/media_util.h"
#include "support/test_util.h"
#include "support/tool_util.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

namespace fs = std::filesystem;
using stillcap::Options;
using stillcap::Stillcap;

constexpr int64_t kSecond = 10'000'000;

std::u16string U(const std::string& s)
{
    return platform::Utf8ToUtf16(s);
}

// ---- command line ----

TEST(StillcapOptions, ParsesTheCommandLine)
{
    struct Case {
        std::vector<std::u16string> args;
        std::u16string input;
        std::u16string output;
        int32_t count = 3, wait = 60000, interval = 0, width = 150, height = 150;
    };
    const Case cases[] = {
        {{}, u"", u""},
        // Absolute paths are plain arguments and plain values: "/tmp/..." is no "-t".
        {{u"/home/u/v.mp4", u"-o", u"/tmp/out"}, u"/home/u/v.mp4", u"/tmp/out"},
        {{u"-o", u"/tmp/out", u"/tmp/v.mp4"}, u"/tmp/v.mp4", u"/tmp/out"},
        // The last bare argument wins.
        {{u"a.mp4", u"b.mp4"}, u"b.mp4", u""},
        // An option of no known kind names nothing: the next argument is the input.
        {{u"-x", u"v.mp4"}, u"v.mp4", u""},
        {{u"--size", u"v.mp4"}, u"v.mp4", u""},
        {{u"-", u"v.mp4"}, u"v.mp4", u""},
        // The kind is the second character alone: the digits of "-n5" are lost.
        {{u"-n5", u"7"}, u"", u"", 7},
        {{u"-n5", u"v.mp4"}, u"", u"", 0},
        {{u"-NUMBER", u"4", u"-Time", u"250", u"-Out", u"/o"}, u"", u"/o", 4, 250},
        // An option followed by an option is replaced by the second.
        {{u"-o", u"-n", u"4"}, u"", u"", 4},
        {{u"--WIDTH", u"10", u"--Height", u"20", u"--inTerval", u"30"}, u"", u"", 3, 60000, 30, 10, 20},
        // Numbers: optional sign, text without digits is 0, held to 32 bits.
        {{u"-n", u"abc"}, u"", u"", 0},
        {{u"-t", u"+250ms"}, u"", u"", 3, 250},
        {{u"--interval", u" 12"}, u"", u"", 3, 60000, 12},
        {{u"-t", u"99999999999"}, u"", u"", 3, INT32_MAX},
        // A value that begins with "-" is an option of its own: no negative number gets through.
        {{u"--interval", u"-5", u"v.mp4"}, u"v.mp4", u""},
        // A value is taken once; the next bare argument is the input again.
        {{u"-n", u"2", u"v.mp4"}, u"v.mp4", u"", 2},
        // A trailing option waits for a value that never comes.
        {{u"v.mp4", u"-o"}, u"v.mp4", u""},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& a : c.args) trace += platform::Utf16ToUtf8(a) + " ";
        SCOPED_TRACE(trace);
        Stillcap s(u"");
        s.ParseOptions(c.args);
        const Options& o = s.options();
        EXPECT_EQ(o.inputFile, c.input);
        EXPECT_EQ(o.outputFolder, c.output);
        EXPECT_EQ(o.frameCount, c.count);
        EXPECT_EQ(o.frameWait, c.wait);
        EXPECT_EQ(o.interval, c.interval);
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
        EXPECT_EQ(o.imageFormat, stillcap::ImageFormat::kBitmap);
    }
}

TEST(StillcapOptions, FormatTakesItsValueWhateverItIs)
{
    for (const char16_t* format : {u"bmp", u"BMP", u"png"}) {
        Stillcap s(u"");
        s.ParseOptions({u"-f", format, u"v.mp4"});
        EXPECT_EQ(s.options().imageFormat, stillcap::ImageFormat::kBitmap);
        EXPECT_EQ(s.options().inputFile, u"v.mp4");
    }
}

TEST(StillcapPositions, EvenlySpacedOrByInterval)
{
    struct Case {
        int64_t duration;
        int32_t count, interval, i;
        int64_t expected;
    };
    const Case cases[] = {
        // Evenly: 1/(n+2), 2/(n+2) ... of the duration.
        {50 * kSecond, 3, 0, 0, 10 * kSecond},
        {50 * kSecond, 3, 0, 1, 20 * kSecond},
        {50 * kSecond, 3, 0, 2, 30 * kSecond},
        {50 * kSecond, 3, -5, 2, 30 * kSecond},
        // The integer division comes first.
        {7, 3, 0, 2, 3},
        // By interval, the first one interval in; at or past the end the run ends.
        {25 * kSecond, 5, 10, 0, 10 * kSecond},
        {25 * kSecond, 5, 10, 1, 20 * kSecond},
        {25 * kSecond, 5, 10, 2, -1},
        {20 * kSecond, 5, 10, 1, -1},
        {1200 * kSecond, 2, 300, 1, 600 * kSecond},
        // No known duration: the first frame each time evenly, nothing by interval.
        {0, 3, 0, 2, 0},
        {0, 3, 10, 0, -1},
        // Overflow ends the run rather than wrapping round.
        {INT64_MAX, INT32_MAX, INT32_MAX, INT32_MAX - 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " " << c.count << " " << c.interval << " " << c.i);
        EXPECT_EQ(Stillcap::Position(c.duration, c.count, c.interval, c.i), c.expected);
    }
}

TEST(StillcapLog, NamesAndPlace)
{
    EXPECT_EQ(Stillcap::LogPathFor(u"/opt/t/stillcap", u"/opt/t/"), u"/opt/t/stillcap.log");
    EXPECT_EQ(Stillcap::LogPathFor(u"/opt/t/Stillcap.bin", u"/home/u/.local/state/x"),
              u"/home/u/.local/state/x/Stillcap.log");
    EXPECT_EQ(Stillcap::LogPathFor(u"/opt/t/stillcap", u""), u"");

    EXPECT_EQ(std::u16string(Stillcap::ResultName(0)), u"S_OK");
    EXPECT_EQ(std::u16string(Stillcap::ResultName(stillcap::VFW_E_INVALID_FILE_FORMAT)), u"VFW_E_INVALID_FILE_FORMAT");
    EXPECT_EQ(std::u16string(Stillcap::ResultName(static_cast<HRESULT>(0x00040242u))), u"VFW_S_PARTIAL_RENDER");
    EXPECT_EQ(std::u16string(Stillcap::ResultName(E_OUTOFMEMORY)), u"E_OUTOFMEMORY");
    EXPECT_EQ(std::u16string(Stillcap::ResultName(static_cast<HRESULT>(0x80040295u))), u"VFW_E_CERTIFICATION_FAILURE");
    EXPECT_EQ(std::u16string(Stillcap::ResultName(static_cast<HRESULT>(0x80040299u))), u"Unknown error.");
}

// ---- the program on real media ----

double MeanLuma(const QImage& img, int x0, int x1)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = x0; x < x1; ++x) sum += qGreen(img.pixel(x, y));
    }
    return 16 + sum / (static_cast<double>(img.height()) * (x1 - x0)) * 219.0 / 255.0;
}

int FrameNumberShown(const QImage& img)
{
    const int w = img.width();
    return twk_test::RampFrameNumber(MeanLuma(img, 4, w / 2 - 4), MeanLuma(img, w / 2 + 4, w - 4));
}

// The ramp cut to 25 s.
fs::path Ramp25()
{
    return twk_test::RampVideo("ramp25.avi", {"-c", "copy", "-t", "25"});
}

// Runs a copy of the program placed in its own folder, so its log lies beside it in the test's
// folder.
class StillcapRunTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        fs::create_directory(dir() / "bin");
        fs::create_directory(dir() / "out");
        program_ = dir() / "bin" / "stillcap";
        fs::copy_file(twk_test::BinFolder() / "stillcap", program_);
    }

    struct Result {
        int exitCode = -1;
        std::string console;
        std::chrono::milliseconds elapsed{};
    };

    Result RunProgram(const QStringList& args) const
    {
        Result r;
        QProcess p;
        const auto started = std::chrono::steady_clock::now();
        p.start(QString::fromStdString(program_.string()), args);
        if (!p.waitForStarted(30000) || !p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        r.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        r.console = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }

    QString Out() const { return QString::fromStdString((dir() / "out").string()); }
    std::vector<std::string> Snaps() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir() / "out")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Log() const { return twk_test::ReadFile(dir() / "bin" / "stillcap.log"); }

    fs::path program_;
};

// The bytes of UTF-16LE lines ended with CR LF.
std::string Utf16Lines(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const auto& line : lines) {
        for (char16_t c : platform::Utf8ToUtf16(line) + u"\r\n") {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
    }
    return bytes;
}

TEST_F(StillcapRunTest, TakesThreeFramesEvenlyAtTheExactFrames)
{
    const auto video = twk_test::RampVideo();
    ASSERT_FALSE(video.empty());
    // With and without a trailing separator the folder is the same.
    for (const QString& out : {Out(), Out() + "/"}) {
        SCOPED_TRACE(out.toStdString());
        for (const auto& e : fs::directory_iterator(dir() / "out")) fs::remove(e.path());
        const Result r = RunProgram({QString::fromStdString(video.string()), "-o", out, "-n", "3", "--width", "96",
                                     "--height", "96", "--interval", "0"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.console, "") << "the grabber prints nothing";
        ASSERT_EQ(Snaps(), (std::vector<std::string>{"snap0.bmp", "snap1.bmp", "snap2.bmp"}));
        const int expected[] = {250, 500, 750};
        for (int i = 0; i < 3; ++i) {
            QImage img(QString::fromStdString((dir() / "out" / ("snap" + std::to_string(i) + ".bmp")).string()));
            ASSERT_FALSE(img.isNull());
            EXPECT_EQ(img.size(), QSize(160, 120)) << "the video's own size, whatever --width says";
            EXPECT_EQ(FrameNumberShown(img), expected[i]) << "snap" << i;
        }
    }
    EXPECT_FALSE(fs::exists(dir() / "bin" / "stillcap.log"));
}

TEST_F(StillcapRunTest, IntervalPositionsStopAtTheEnd)
{
    const auto video = Ramp25();
    ASSERT_FALSE(video.empty());
    const Result r = RunProgram({QString::fromStdString(video.string()), "-o", Out(), "-n", "5", "--interval", "10"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(Snaps(), (std::vector<std::string>{"snap0.bmp", "snap1.bmp"}));
    EXPECT_EQ(FrameNumberShown(QImage(QString::fromStdString((dir() / "out" / "snap1.bmp").string()))), 500);
}

TEST_F(StillcapRunTest, BitmapHeadersAndRowOrder)
{
    // White above the middle, black below it; 321 pixels leave one padding byte a row.
    const auto video = twk_test::HalvesVideo();
    ASSERT_FALSE(video.empty());
    twk_test::TempDirTest::WriteFile("out/snap0.bmp", "an older file of that name");
    const Result r = RunProgram({QString::fromStdString(video.string()), "-o", Out(), "-n", "1", "-f", "png"});
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(Snaps(), std::vector<std::string>{"snap0.bmp"});
    const std::string bmp = twk_test::ReadFile(dir() / "out" / "snap0.bmp");
    const uint32_t stride = 964, imageSize = stride * 241;
    ASSERT_EQ(bmp.size(), imageSize + 54);
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bmp.data() + at, 4);
        return v;
    };
    auto le16 = [&](size_t at) {
        uint16_t v = 0;
        std::memcpy(&v, bmp.data() + at, 2);
        return v;
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(2), imageSize + 54);
    EXPECT_EQ(le32(6), 0u);  // both reserved words
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), 321u);
    EXPECT_EQ(le32(22), 241u) << "a positive height: rows bottom-up";
    EXPECT_EQ(le16(26), 1);
    EXPECT_EQ(le16(28), 24);
    EXPECT_EQ(le32(30), 0u);
    EXPECT_EQ(le32(34), imageSize);
    for (size_t at : {38, 42, 46, 50}) EXPECT_EQ(le32(at), 0u);
    // The first stored row is the picture's bottom row (black), the last its top row (white).
    EXPECT_LT(static_cast<uint8_t>(bmp[54 + 3 * 100]), 10);
    EXPECT_GT(static_cast<uint8_t>(bmp[54 + 240 * stride + 3 * 100]), 245);
    for (int y = 0; y < 241; ++y) EXPECT_EQ(bmp[54 + y * stride + 963], '\0') << "padding of row " << y;

    const QImage img(QString::fromStdString((dir() / "out" / "snap0.bmp").string()));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(321, 241));
    EXPECT_GT(qGreen(img.pixel(160, 0)), 245);
    EXPECT_LT(qGreen(img.pixel(160, 240)), 10);
}

TEST_F(StillcapRunTest, MissingInputOrOutputEndsWithoutLogging)
{
    const auto video = Ramp25();
    ASSERT_FALSE(video.empty());
    const QString v = QString::fromStdString(video.string());
    const QString longName = Out() + "/" + QString(300, 'a') + ".mp4";
    struct Case {
        QStringList args;
        int code;
    };
    const std::vector<Case> cases = {
        {{}, 2},
        {{"-o", Out()}, 2},
        {{Out() + "/missing.mp4", "-o", Out()}, 2},
        // Too long to take: refused rather than cut to another name.
        {{longName, "-o", Out()}, 2},
        {{v}, 3},
        {{v, "-o", Out() + "/missing"}, 3},
        {{v, "-o", v}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = RunProgram(c.args);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.console, "");
    }
    EXPECT_TRUE(Snaps().empty());
    EXPECT_FALSE(fs::exists(dir() / "bin" / "stillcap.log"));
}

TEST_F(StillcapRunTest, FilesThatCannotBeReadAreLogged)
{
    std::string noise(64 * 1024, '\0');
    uint32_t x = 99;
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    const fs::path noisy = WriteFile("noise.mp4", noise);
    const fs::path empty = WriteFile("empty.avi", "");
    for (const fs::path& p : {noisy, empty}) {
        const Result r = RunProgram({QString::fromStdString(p.string()), "-o", Out()});
        EXPECT_EQ(r.exitCode, 9) << p;
    }
    EXPECT_TRUE(Snaps().empty());
    EXPECT_EQ(Log(), Utf16Lines({noisy.string(), "VFW_E_INVALID_FILE_FORMAT", empty.string(),
                                 "VFW_E_INVALID_FILE_FORMAT"}));
}

TEST_F(StillcapRunTest, AudioOnlyEndsAtOnceWithoutAFile)
{
    for (const auto& audio : {twk_test::SineAudio(), twk_test::SineWithCover()}) {
        SCOPED_TRACE(audio);
        ASSERT_FALSE(audio.empty());
        const Result r = RunProgram({QString::fromStdString(audio.string()), "-o", Out()});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(Snaps().empty());
        // It does not wait out the frame wait (60 s by default) for a frame that cannot come.
        EXPECT_LT(r.elapsed, std::chrono::seconds(30));
    }
    EXPECT_FALSE(fs::exists(dir() / "bin" / "stillcap.log"));
}

TEST_F(StillcapRunTest, NoPositionsOrNoTimeLeaveNoFile)
{
    const auto video = Ramp25();
    ASSERT_FALSE(video.empty());
    const QString v = QString::fromStdString(video.string());
    // No count, or a run whose whole time is up before the file is open.
    for (const QStringList& extra : {QStringList{"-n", "0"}, QStringList{"-n", "x"}, QStringList{"-t", "0"}}) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        const Result r = RunProgram(QStringList{v, "-o", Out()} + extra);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(Snaps().empty());
    }
    EXPECT_FALSE(fs::exists(dir() / "bin" / "stillcap.log"));
}

// One 8000x8000 frame with full-resolution colour (FFV1, 4:4:4): a single decoder call on it takes
// seconds, with no input or output for an interrupt check to catch.
fs::path HugeFrameVideo()
{
    return twk_test::MakeMedia("huge444.mkv", {"-f", "lavfi", "-i", "color=c=gray:s=8000x8000:d=1:r=1", "-frames:v", "1",
                                               "-pix_fmt", "yuv444p", "-c:v", "ffv1"});
}

TEST_F(StillcapRunTest, TheDeadlineHoldsWhileOneDecoderCallRunsLong)
{
    const auto video = HugeFrameVideo();
    ASSERT_FALSE(video.empty());
    const QString v = QString::fromStdString(video.string());
    // How long opening alone takes here (no positions are visited with a count of 0).
    const Result open = RunProgram({v, "-o", Out(), "-n", "0"});
    ASSERT_EQ(open.exitCode, 0);
    if (open.elapsed < std::chrono::milliseconds(1200)) GTEST_SKIP() << "this machine opens the file too fast";
    // A deadline well inside the opening, and one inside the first frame's decoding: the run ends
    // at it with the code of a frame that never came, and nothing is written after it.
    for (const auto wait : {open.elapsed / 4, open.elapsed + open.elapsed / 4}) {
        SCOPED_TRACE(wait.count());
        for (const auto& e : fs::directory_iterator(dir() / "out")) fs::remove(e.path());
        const Result r = RunProgram({v, "-o", Out(), "-n", "1", "-t", QString::number(wait.count())});
        EXPECT_EQ(r.exitCode, 0) << "a designed exit code, not the end by a signal";
        EXPECT_LT(r.elapsed, wait + open.elapsed / 2);
        EXPECT_TRUE(Snaps().empty());
    }
}

TEST_F(StillcapRunTest, ALinkPlantedUnderABitmapNameIsReplacedNotFollowed)
{
    const auto video = Ramp25();
    ASSERT_FALSE(video.empty());
    const fs::path victim = WriteFile("victim/file", "the victim's own bytes");
    fs::create_symlink("../victim/file", dir() / "out" / "snap0.bmp");
    const Result r = RunProgram({QString::fromStdString(video.string()), "-o", Out(), "-n", "1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(twk_test::ReadFile(victim) == "the victim's own bytes") << "the file the link names was written";
    EXPECT_FALSE(fs::is_symlink(dir() / "out" / "snap0.bmp"));
    EXPECT_EQ(twk_test::ReadFile(dir() / "out" / "snap0.bmp").substr(0, 2), "BM");
    EXPECT_EQ(Snaps(), std::vector<std::string>{"snap0.bmp"});
}

// ---- the grabbing steps in this process ----

class StillcapGrabTest : public twk_test::TempDirTest {};

TEST_F(StillcapGrabTest, StopsWhenTheOutputFolderGoesAway)
{
    const auto video = Ramp25();
    ASSERT_FALSE(video.empty());
    fs::create_directory(dir() / "out");
    Stillcap s(u"");
    s.ParseOptions({U(video.string()), u"-o", U((dir() / "out").string())});
    // The caller removed the folder after the checks: the run ends without a frame.
    fs::remove(dir() / "out");
    s.options().outputFolder += u"/";
    EXPECT_EQ(s.GrabFrames(), 0);
    EXPECT_FALSE(fs::exists(dir() / "out"));
}

TEST_F(StillcapGrabTest, NegativeCountVisitsNothing)
{
    const auto video = Ramp25();
    ASSERT_FALSE(video.empty());
    fs::create_directory(dir() / "out");
    Stillcap s(U((dir() / "grab.log").string()));
    s.ParseOptions({U(video.string()), u"-o", U((dir() / "out").string())});
    s.options().frameCount = -2;
    EXPECT_EQ(s.Run(), 0);
    EXPECT_TRUE(fs::is_empty(dir() / "out"));
    EXPECT_FALSE(fs::exists(dir() / "grab.log"));
}

TEST_F(StillcapGrabTest, NothingIsPublishedOnceTheDeadlineHasPassed)
{
    platform::video::DibFrame frame;
    frame.width = 2;
    frame.height = 2;
    frame.stride = 8;
    frame.bits.assign(16, 0x7F);
    const std::u16string path = U((dir() / "snap0.bmp").string());
    {  // the deadline passed before the bitmap was begun
        stillcap::PublishGate gate;
        gate.Expire();
        EXPECT_FALSE(Stillcap::WriteBitmap(path, frame, &gate));
    }
    {  // the deadline passes while a bitmap is written: its temporary goes, nothing is renamed
        stillcap::PublishGate gate;
        platform::AtomicFile file;
        ASSERT_TRUE(file.Open((dir() / "snap1.bmp").string()));
        ASSERT_TRUE(gate.Begin(file.TempPath()));
        ASSERT_TRUE(file.Write("BM"));
        gate.Expire();
        EXPECT_FALSE(gate.Publish(file));
    }
    EXPECT_TRUE(fs::is_empty(dir()));
    stillcap::PublishGate open;
    EXPECT_TRUE(Stillcap::WriteBitmap(path, frame, &open));
    EXPECT_TRUE(fs::is_regular_file(dir() / "snap0.bmp"));
}

TEST_F(StillcapGrabTest, ABitmapThatCannotBeWrittenLeavesAGap)
{
    const auto video = Ramp25();
    ASSERT_FALSE(video.empty());
    fs::create_directory(dir() / "out");
    // A folder in the way of the first bitmap.
    fs::create_directory(dir() / "out" / "snap0.bmp");
    Stillcap s(u"");
    s.ParseOptions({U(video.string()), u"-o", U((dir() / "out").string()), u"-n", u"2"});
    EXPECT_EQ(s.Run(), 0);
    EXPECT_TRUE(fs::is_directory(dir() / "out" / "snap0.bmp"));
    EXPECT_TRUE(fs::is_regular_file(dir() / "out" / "snap1.bmp"));
}

}  // namespace
