/*
 * Checks the jobs that read audio tags and a video's codec text, on small media files made with
 * ffmpeg. The fixture attaches a core of its own and installs the two real providers, so one query
 * runs through provider, job and tag or codec library and leaves values, done marks and cache
 * marks on the item, which the tests then read. The later tests call the codec loader directly.
 * There a named pipe makes a read hang, to check the time limit, the cap on stuck probes and the
 * recovery after the pipe is closed.
 */
#include "info/query/TwkQueryInfoMediaJobs.h"

#include <gtest/gtest.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "info/provider/TwkItemMediaInfoProviders.h"
#include "libqz/qzRefPtr.h"
#include "platform/text/utf.h"
#include "platform/video/codec_probe.h"
#include "support/media_util.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"
#include "core/sys/TwkUtil_Item.h"

namespace {

namespace fs = std::filesystem;

// A probe thread started late (a loaded machine) reaches the pipe's open() only after the test's
// writer has closed, and an open for reading waits for a writer: a writer opened and closed at once
// lets it through to an empty read, as the stuck reads before it got.
void LetLateOpenersThrough(const fs::path& fifo)
{
    // With O_NONBLOCK this open fails at once when nobody has the pipe open for reading, so the
    // helper itself cannot hang. That failure is expected and simply ignored.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
}

using twk::TwkQueryInfo;
using twk::TwkQueryInfoID3TagJob;
using twk::TwkVideoInfoDll;
using twk_test::InstalledServer;
using twk_test::TestItem;

// Two seconds of a tone with every tag ffmpeg can write; without `title` the title is left out.
fs::path TaggedAudio(const std::string& ext, const std::string& codec, bool title = true)
{
    std::vector<std::string> args{"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", codec};
    // Leaving the title out is what gives a file with one tag absent and the others present.
    if (title) args.insert(args.end(), {"-metadata", "title=T"});
    args.insert(args.end(), {"-metadata", "artist=A", "-metadata", "album=B", "-metadata", "date=2009", "-metadata",
                             "track=7", "-metadata", "genre=Rock", "-metadata", "comment=C"});
    // The two variants get different file names, so "untitled.mp3" cannot take the place of
    // "tagged.mp3".
    return twk_test::MakeMedia(std::string(title ? "tagged." : "untitled.") + ext, args);
}

fs::path SmallVideo()
{
    // The codec tests look for both "mpeg4" and "160x120" in the text, so these arguments and
    // those checks belong together.
    return twk_test::MakeMedia("codec.avi",
                               {"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=10", "-c:v", "mpeg4"});
}

// The jobs through the query road, with a core whose libraries and switches the test chooses.
class MediaJobTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Jobs and providers reach libraries and cache switches through the attached core, so it
        // has to be in place before the first query.
        twk::AttachCore(&sys_, &state_);
        twk::SetLogSink([this](const std::u16string& text) {
            // Several tests run jobs on threads of their own, so lines may arrive at the same
            // time.
            std::lock_guard lock(logLock_);
            log_.push_back(text);
        });
        sys_.audioTagDll.Load();
        sys_.videoInfoDll.Load();
    }
    void TearDown() override
    {
        // The sink refers to this fixture and the core points to its members, so both are taken
        // away before those members are destroyed.
        twk::SetLogSink(nullptr);
        twk::AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
    }

    // `file` is what the job reads and `name` is what the item is called. They are separate so
    // that a test can let them disagree. The caller takes over the returned reference.
    TestItem* Item(const fs::path& file, const std::u16string& name, uint32_t id)
    {
        TestItem* item = TestItem::Make(id);
        item->Answer(u"Private.LocalName.Temp", S_OK, twk_test::WideValue(platform::Utf8ToUtf16(file.string())));
        item->SetInfo(u"File.Name", twk_test::WideValue(name));
        return item;
    }

    // Asks with the job run here; the answer's code.
    static HRESULT Ask(TestItem* item, const std::u16string& name)
    {
        TwkQueryInfo q;
        // The job runs on this thread within the call, so the code is final and the values can be
        // checked at once.
        q.QueryInfoImmediate(name, item);
        return q.result;
    }

    static std::u16string Text(TestItem* item, const std::u16string& name)
    {
        libqz::qzValue v;
        if (!item->GetInfo(name, v) || v.GetKind() != libqz::qzValue::kWideString) return u"<none>";
        return std::u16string(v.WideStringView());
    }
    static int64_t Number(TestItem* item, const std::u16string& name)
    {
        libqz::qzValue v;
        // A stored number is read as unsigned and cannot come out negative, so -1 means absent
        // even where 0 is a valid value.
        return item->GetInfo(name, v) ? static_cast<int64_t>(v.ToUInt32()) : -1;
    }

    // Every one of the 11 names is done, and offered to the cache exactly when `cacheable`.
    static void ExpectNamesDone(TestItem* item, bool cacheable)
    {
        for (const char16_t* n : TwkQueryInfoID3TagJob::kNames) {
            const std::u16string name(n);
            EXPECT_EQ(twk::util::GetPropertyInt(item, name), 1) << platform::Utf16ToUtf8(name);
            // The mark's value is 0 when the name is offered to the cache. A property that is not
            // there reads as -1, so the test is for presence, not for truth.
            EXPECT_EQ(twk::util::GetPropertyInt(item, name + u".Cacheable"), cacheable ? 0 : -1)
                << platform::Utf16ToUtf8(name);
        }
    }

    bool Logged(std::u16string_view part)
    {
        // Searches everything logged since SetUp, under the same lock as the sink.
        std::lock_guard lock(logLock_);
        for (const auto& line : log_)
            if (line.find(part) != std::u16string::npos) return true;
        return false;
    }

    twk::TwkSys sys_;
    twk::TwkPropertyMap state_;
    libqz::qzRefPtr<twk::TwkItemID3TagInfoProvider> id3_{QZ_NEW(twk::TwkItemID3TagInfoProvider)};
    libqz::qzRefPtr<twk::TwkItemVideoCodecInfoProvider> codec_{QZ_NEW(twk::TwkItemVideoCodecInfoProvider)};
    // Declared after the providers because members are built in that order: the providers exist
    // when the server takes them, and they outlive it.
    InstalledServer road_{{id3_.get(), codec_.get()}};
    std::mutex logLock_;
    std::vector<std::u16string> log_;
};

TEST_F(MediaJobTest, TaggedMp3AndOggGiveTheElevenValues)
{
    // ffmpeg keeps an MP3's comment in a user text frame; readers show the comment frame, which
    // TagLib writes into a copy.
    const fs::path mp3 = dir() / "song.mp3";
    ASSERT_FALSE(TaggedAudio("mp3", "libmp3lame").empty());
    fs::copy_file(TaggedAudio("mp3", "libmp3lame"), mp3);
    {
        // The block ends the tag file's life before the job opens the same path.
        TagLib::FileRef file(mp3.c_str());
        ASSERT_FALSE(file.isNull());
        file.tag()->setComment("C");
        ASSERT_TRUE(file.save());
    }
    const struct {
        fs::path file;
        const char16_t* name;
    } cases[] = {
        {mp3, u"song.MP3"},  // the extension's case does not matter
        {TaggedAudio("ogg", "libvorbis"), u"song.ogg"},
    };
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.name));
        ASSERT_FALSE(c.file.empty()) << "ffmpeg could not make the file";
        libqz::qzRefPtr<TestItem> item(Item(c.file, c.name, id++));
        // One query for the title runs one job, and that job stores all eleven values. The checks
        // below read the item directly.
        ASSERT_EQ(Ask(item.get(), u"File.ID3.Title"), S_OK);
        EXPECT_EQ(Text(item.get(), u"File.ID3.Title"), u"T");
        EXPECT_EQ(Text(item.get(), u"File.ID3.Artist"), u"A");
        EXPECT_EQ(Text(item.get(), u"File.ID3.Album"), u"B");
        EXPECT_EQ(Text(item.get(), u"File.ID3.Comment"), u"C");
        EXPECT_EQ(Text(item.get(), u"File.ID3.Genre"), u"Rock");
        EXPECT_EQ(Number(item.get(), u"File.ID3.Year"), 2009);
        EXPECT_EQ(Number(item.get(), u"File.ID3.Track"), 7);
        // ffmpeg's sine source is mono at 44100 Hz and was asked for two seconds, which gives 1,
        // 44100 and 2. The bit rate depends on the encoder, so it only has to be above 0.
        EXPECT_EQ(Number(item.get(), u"File.ID3.Channels"), 1);
        EXPECT_EQ(Number(item.get(), u"File.ID3.SampleRate"), 44100);
        EXPECT_GT(Number(item.get(), u"File.ID3.BitRate"), 0);
        EXPECT_EQ(Number(item.get(), u"File.ID3.Length"), 2);
        ExpectNamesDone(item.get(), true);
        // Later names come from the item without another job.
        EXPECT_EQ(Ask(item.get(), u"File.ID3.Genre"), S_OK);
    }
}

TEST_F(MediaJobTest, ReadersOnSeveralWorkersDoNotWaitForOrDisturbEachOther)
{
    // The tag reads hold no common lock: each reader is its own, so these run at once.
    const fs::path mp3 = TaggedAudio("mp3", "libmp3lame");
    const fs::path ogg = TaggedAudio("ogg", "libvorbis");
    ASSERT_FALSE(mp3.empty());
    ASSERT_FALSE(ogg.empty());
    constexpr int kThreads = 4, kItems = 12;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kItems; ++i) {
                // At the same step, neighbouring threads read different formats: thread 0 starts
                // with the MP3, thread 1 with the Ogg file.
                const bool useOgg = (t + i) % 2 == 1;
                // Item numbers stay distinct because i stays below 100: thread 3, item 5 gets 305.
                libqz::qzRefPtr<TestItem> item(Item(useOgg ? ogg : mp3, useOgg ? u"a.ogg" : u"a.mp3", static_cast<uint32_t>(t * 100 + i)));
                // Mistakes are counted here and judged after the join, so one expectation covers
                // all 48 reads.
                if (Ask(item.get(), u"File.ID3.Artist") != S_OK || Text(item.get(), u"File.ID3.Artist") != u"A" ||
                    Number(item.get(), u"File.ID3.Year") != 2009)
                    ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(MediaJobTest, OtherNamesNoLibraryAndUnreadableFilesStoreNothingButMarkTheNames)
{
    const fs::path mp3 = TaggedAudio("mp3", "libmp3lame");
    const fs::path wav = twk_test::MakeMedia("tone.wav", {"-f", "lavfi", "-i", "sine=duration=1"});
    ASSERT_FALSE(wav.empty());
    const fs::path fifo = dir() / "pipe.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Someone holds the pipe open, so a reader that opened it would block on its first read.
    const int holder = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);

    const struct {
        const char* what;
        fs::path file;
        const char16_t* name;
        bool unload;
        const char16_t* logged;
    } cases[] = {
        {"a WAV", wav, u"tone.wav", false, u"debug:TwkQueryinfoID3TagJob.OnMain: Not match extension. ["},
        {"an MP3 whose item is named otherwise", mp3, u"song.wav", false, u"Not match extension."},
        {"no library", mp3, u"song.mp3", true, u"error:file["},
        {"a pipe named like an MP3", fifo, u"pipe.mp3", false, u"error:file["},
    };
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unload) sys_.audioTagDll.Unload();
        libqz::qzRefPtr<TestItem> item(Item(c.file, c.name, id++));
        // The job has run and failed to find a value, which differs from a pending code: asking
        // again would not help.
        EXPECT_EQ(Ask(item.get(), u"File.ID3.Title"), TWK_E_NO_SUCH_INFO);
        std::vector<std::u16string> values;
        item->GetInfoName(u"File.ID3*", values);
        EXPECT_TRUE(values.empty()) << values.size() << " values stored";
        // The names are marked done even though no value exists, and they are offered to the cache
        // as well.
        ExpectNamesDone(item.get(), true);
        EXPECT_TRUE(Logged(c.logged));
        // Brings the library back after the row that unloaded it; the pipe row needs it to show a
        // refusal of the file rather than a missing library.
        sys_.audioTagDll.Load();
    }
    ::close(holder);

    // Without a local file nothing is marked but the job's own name.
    libqz::qzRefPtr<TestItem> nowhere(TestItem::Make(40));
    nowhere->Answer(u"Private.LocalName.Temp", E_FAIL);
    nowhere->SetInfo(u"File.Name", twk_test::WideValue(u"a.mp3"));
    const HRESULT asked = Ask(nowhere.get(), u"File.ID3.Title");
    EXPECT_LT(asked, 0);
    // The failure is final. A pending code would make a job that asks for this name park.
    EXPECT_FALSE(twk::IsQueryInfoPending(asked));
    EXPECT_FALSE(nowhere->HasProperty(u"File.ID3")) << "no job is made without a file to read";
    // The provider makes no job for such an item, so the job is built and run by hand to reach its
    // own check.
    auto* job = QZ_NEW(TwkQueryInfoID3TagJob);
    job->SetItem(nowhere.get());
    job->DoJob();
    EXPECT_EQ(job->GetResult(), E_FAIL);
    job->Release();
    EXPECT_TRUE(Logged(u"debug:TwkQueryinfoID3TagJob.OnMain: Private.LocalName is invalid."));
    EXPECT_EQ(twk::util::GetPropertyInt(nowhere.get(), u"File.ID3.Title"), -1);
}

TEST_F(MediaJobTest, AbsentTagsStoreNoTextAndTheCacheSwitchIsHonoured)
{
    // Set before the first query, because the job marks the names while it runs.
    sys_.cacheId3 = false;
    const fs::path untitled = TaggedAudio("mp3", "libmp3lame", false);
    ASSERT_FALSE(untitled.empty());
    libqz::qzRefPtr<TestItem> item(Item(untitled, u"untitled.mp3", 1));
    EXPECT_EQ(Ask(item.get(), u"File.ID3.Title"), TWK_E_NO_SUCH_INFO);
    EXPECT_FALSE(item->HasInfo(u"File.ID3.Title"));
    // The artist came from the same job, so the missing title is a matter of that tag and not of a
    // failed read.
    EXPECT_EQ(Text(item.get(), u"File.ID3.Artist"), u"A");
    ExpectNamesDone(item.get(), false);

    // A backend that reports only figures: texts stay absent, numbers are stored as they come.
    struct FiguresOnly : platform::audio::TagReader {
        bool Open(const std::string&) override { return true; }
        void Close() override {}
        uint32_t Channels() override { return 2; }
        uint32_t BitRate() override { return 128; }
        uint32_t SampleRate() override { return 48000; }
        uint32_t Length() override { return 61; }
        std::optional<std::u16string> Title() override { return std::nullopt; }
        std::optional<std::u16string> Artist() override { return std::nullopt; }
        std::optional<std::u16string> Album() override { return u"Only"; }
        std::optional<std::u16string> Comment() override { return std::nullopt; }
        std::optional<std::u16string> Genre() override { return std::nullopt; }
        uint32_t Year() override { return 0; }
        uint32_t Track() override { return 3; }
    };
    // Replaces the way readers are made, so the file is not parsed at all; its item only needs a
    // name with an accepted extension.
    sys_.audioTagDll.LoadWith([] { return std::make_unique<FiguresOnly>(); });
    libqz::qzRefPtr<TestItem> fake(Item(untitled, u"x.ogg", 2));
    EXPECT_EQ(Ask(fake.get(), u"File.ID3.Album"), S_OK);
    std::vector<std::u16string> values;
    fake->GetInfoName(u"File.ID3*", values);
    // Channels, bit rate, sample rate, length, year and track make six, and the album is the
    // seventh.
    EXPECT_EQ(values.size(), 7u) << "six figures and the one text";
    EXPECT_EQ(Number(fake.get(), u"File.ID3.Length"), 61);
    EXPECT_EQ(Number(fake.get(), u"File.ID3.Year"), 0);
    EXPECT_EQ(Number(fake.get(), u"File.ID3.Track"), 3);
}

TEST_F(MediaJobTest, AFileTheReaderOpensWithoutAudioInItStoresNoFigures)
{
    // Bytes of no audio format, named as an MP3: TagLib opens the file and finds no frame in it.
    std::string junk(16384, '\0');
    // A fixed start gives the same bytes in each run. It must not be 0, since this shift-and-xor
    // sequence would then stay at 0.
    uint32_t x = 2463534242u;
    for (char& c : junk) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x & 0x7F);  // never a frame's sync byte 0xFF
    }
    const fs::path file = WriteFile("junk.mp3", junk);
    // Tried with a separate reader first: if opening failed, the job would stop at the
    // unreadable-file step and the test would pass without reaching its subject.
    std::unique_ptr<platform::audio::TagReader> reader = sys_.audioTagDll.CreateReader();
    ASSERT_TRUE(reader && reader->Open(file.string())) << "the reader must open the file for this case";
    reader.reset();
    libqz::qzRefPtr<TestItem> item(Item(file, u"junk.mp3", 1));
    EXPECT_EQ(Ask(item.get(), u"File.ID3.Length"), TWK_E_NO_SUCH_INFO);
    for (const char16_t* name : {u"File.ID3.Channels", u"File.ID3.BitRate", u"File.ID3.SampleRate", u"File.ID3.Length"})
        EXPECT_FALSE(item->HasInfo(name)) << platform::Utf16ToUtf8(name);
    ExpectNamesDone(item.get(), true);
}

TEST_F(MediaJobTest, AVideoGetsItsCodecTextCacheableOnlyWithItsSwitch)
{
    const fs::path video = SmallVideo();
    ASSERT_FALSE(video.empty());
    // The upper-case extension is part of the case: it has to be accepted like "avi".
    libqz::qzRefPtr<TestItem> item(Item(video, u"clip.AVI", 1));
    ASSERT_EQ(Ask(item.get(), u"File.VideoCodec"), S_OK);
    const std::u16string text = Text(item.get(), u"File.VideoCodec");
    // Only parts of the text are checked, so its exact layout is left open.
    EXPECT_NE(text.find(u"mpeg4"), std::u16string::npos) << platform::Utf16ToUtf8(text);
    EXPECT_NE(text.find(u"160x120"), std::u16string::npos) << platform::Utf16ToUtf8(text);
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.VideoCodec.Cacheable"), 0);

    sys_.cacheVideoCodec = false;
    // A new item is needed, since the first one already holds the value and its cache mark.
    libqz::qzRefPtr<TestItem> uncached(Item(video, u"clip.avi", 2));
    ASSERT_EQ(Ask(uncached.get(), u"File.VideoCodec"), S_OK);
    EXPECT_FALSE(uncached->HasProperty(u"File.VideoCodec.Cacheable"));

    // An extension outside the list, no library, or no media: no value, and the name is done.
    libqz::qzRefPtr<TestItem> other(Item(video, u"clip.mkv", 3));
    EXPECT_EQ(Ask(other.get(), u"File.VideoCodec"), TWK_E_NO_SUCH_INFO);
    libqz::qzRefPtr<TestItem> junk(Item(WriteFile("junk.avi", "no video here"), u"junk.avi", 4));
    EXPECT_EQ(Ask(junk.get(), u"File.VideoCodec"), TWK_E_NO_SUCH_INFO);
    // Unloaded last, because the two items before it need the library in order to fail for their
    // own reasons.
    sys_.videoInfoDll.Unload();
    libqz::qzRefPtr<TestItem> unloaded(Item(video, u"clip.avi", 5));
    EXPECT_EQ(Ask(unloaded.get(), u"File.VideoCodec"), TWK_E_NO_SUCH_INFO);
    for (TestItem* i : {other.get(), junk.get(), unloaded.get()})
        EXPECT_EQ(twk::util::GetPropertyInt(i, u"File.VideoCodec"), 1);
}

// Needs no core and no providers: these tests create the loader themselves.
class VideoInfoDllTest : public twk_test::TempDirTest {};

TEST_F(VideoInfoDllTest, MissingFilesUnloadedLibraryAndAHangingPipe)
{
    TwkVideoInfoDll dll;
    // Starts with old text to show that a failing call empties the output instead of leaving it as
    // it was.
    std::u16string text = u"old";
    const std::u16string video = platform::Utf8ToUtf16(SmallVideo().string());
    EXPECT_EQ(dll.GetCodecText(video, text), TwkVideoInfoDll::kFailed) << "not loaded";
    EXPECT_TRUE(text.empty());
    ASSERT_TRUE(dll.Load());
    EXPECT_EQ(dll.GetCodecText(u"/no/such/file.avi", text), TwkVideoInfoDll::kMissing);
    EXPECT_EQ(dll.GetCodecText(u"", text), TwkVideoInfoDll::kMissing);
    ASSERT_EQ(dll.GetCodecText(video, text), TwkVideoInfoDll::kOk);
    EXPECT_FALSE(text.empty());

    // A pipe held open by its only writer, who never writes: the reader blocks inside read().
    const fs::path fifo = dir() / "hang.avi";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // This handle counts as a writer, so the reader gets neither data nor an end of file until it
    // is closed.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // The counters are shared by the whole process, so the test compares with what it finds and
    // does not assume 0.
    const uint32_t stuckBefore = platform::video::StuckProbeCount();
    const uint64_t abandonedBefore = platform::video::AbandonedProbeCount();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dll.GetCodecText(platform::Utf8ToUtf16(fifo.string()), text), TwkVideoInfoDll::kTimedOut);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the call waited for its limit and did not fail early. The upper
    // bound is wide, to allow for a loaded machine.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_TRUE(text.empty());
    // Both go up by one: the caller gave up on one probe, and that probe is still inside its read.
    EXPECT_EQ(platform::video::AbandonedProbeCount(), abandonedBefore + 1);
    EXPECT_EQ(platform::video::StuckProbeCount(), stuckBefore + 1);

    // The stuck probe blocks nobody: the next one answers while it still hangs.
    ASSERT_EQ(dll.GetCodecText(video, text), TwkVideoInfoDll::kOk);
    EXPECT_NE(text.find(u"mpeg4"), std::u16string::npos);

    // Once its read returns, the abandoned probe ends by itself and is no longer counted.
    ::close(writer);
    // The probe ends on its own thread at a time the test cannot know, so the count is polled,
    // with a deadline that keeps a failure from hanging the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (platform::video::StuckProbeCount() > stuckBefore && std::chrono::steady_clock::now() < deadline) {
        LetLateOpenersThrough(fifo);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(platform::video::StuckProbeCount(), stuckBefore);
}

TEST_F(VideoInfoDllTest, StuckProbesAreCappedAndCountedUntilTheyEnd)
{
    TwkVideoInfoDll dll;
    ASSERT_TRUE(dll.Load());
    // Each stuck call costs the full limit, so a short one keeps filling the cap quick.
    dll.SetLimit(std::chrono::milliseconds(100));
    const fs::path fifo = dir() / "hang.mpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::u16string hang = platform::Utf8ToUtf16(fifo.string());
    std::u16string text;
    // Fill the cap with probes stuck in read().
    for (int i = 0; i < 50 && platform::video::StuckProbeCount() < platform::video::kMaxStuckProbes; ++i)
        EXPECT_EQ(dll.GetCodecText(hang, text), TwkVideoInfoDll::kTimedOut);
    // The loop above also stops after 50 tries, so this makes sure that the cap was really reached
    // before going on.
    ASSERT_EQ(platform::video::StuckProbeCount(), platform::video::kMaxStuckProbes);

    // Past the cap no thread is started: even a good file answers "timed out" at once.
    const uint64_t abandoned = platform::video::AbandonedProbeCount();
    // The normal limit is back before the good file is asked for. Otherwise the time-out below
    // could come from the 100 ms and would say nothing about the cap.
    dll.SetLimit(TwkVideoInfoDll::kDefaultLimit);
    const std::u16string video = platform::Utf8ToUtf16(SmallVideo().string());
    EXPECT_EQ(dll.GetCodecText(video, text), TwkVideoInfoDll::kTimedOut);
    // An unchanged count shows that no probe was started and then given up for this call.
    EXPECT_EQ(platform::video::AbandonedProbeCount(), abandoned);

    // When the stuck reads return, every abandoned probe ends and probing works again.
    ::close(writer);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (platform::video::StuckProbeCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        // Repeated on each turn, because several probes may reach the pipe at different times.
        LetLateOpenersThrough(fifo);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(platform::video::StuckProbeCount(), 0u);
    // The same file that was refused at the cap now gets its answer, so the cap depends on the
    // probes stuck at the moment and not on how many there have been.
    EXPECT_EQ(dll.GetCodecText(video, text), TwkVideoInfoDll::kOk);
}

}  // namespace
