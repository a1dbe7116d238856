/*
 * Writes through qzLog channels into a qzFileLogWriter and reads the file back to check every byte
 * of the line format. A channel formats the text, adds its indent and cuts it to a fixed capacity;
 * the writer puts a time and thread header in front and CR LF behind. Wide lines are read as
 * UTF-16LE and narrow ones as plain bytes. The fixture keeps the writer that the log uses, so a
 * test can point it at another file halfway through.
 */
#include "log/qzFileLogWriter.h"
#include "log/qzLog.h"
#include "libqz/qzSyncGuard.h"

#include "platform/text/utf.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>
#include <vector>

using namespace libqz;

namespace {

// Splits UTF-16LE file bytes into lines at "\r\n"; fails the test on a BOM or an odd byte count.
std::vector<std::u16string> ReadUtf16Lines(const std::filesystem::path& path)
{
    const std::string bytes = twk_test::ReadFile(path);
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::u16string text;
    // The low byte comes first. The casts to unsigned char stop a byte of 0x80 or more from being
    // sign-extended over the high half.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    EXPECT_TRUE(text.empty() || text[0] != 0xFEFF);
    std::vector<std::u16string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find(u"\r\n", pos);
        EXPECT_NE(end, std::u16string::npos) << "last line has no CR LF";
        // Without this break npos + 2 would wrap round to 1, and the loop would start again near
        // the front and never end.
        if (end == std::u16string::npos) break;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// The text behind a line's "[Mon DD HH:MM:SS tid:XXXXXXXX] " header; empty optional-like marker when
// the header is malformed.
bool SplitHeader(const std::u16string& line, std::string& text)
{
    // Static, so the pattern is compiled once and not for each line of the thread test. It accepts
    // the wide header only; the narrow one has no "tid:".
    static const std::regex header(R"(^\[(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d\d \d\d:\d\d:\d\d tid:[0-9A-F]{8}\] )");
    const std::string utf8 = platform::Utf16ToUtf8(line);
    std::smatch m;
    if (!std::regex_search(utf8, m, header)) return false;
    // The match points into utf8, a local, so the text is copied out before returning. The pattern
    // has consumed the one space after the bracket, so any spaces left in front are the indent.
    text = m.suffix();
    return true;
}

class LogTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        // The base class goes first, as the file name below is built from dir().
        TempDirTest::SetUp();
        writer_ = std::make_shared<qzFileLogWriter>();
        writer_->SetFileNameW(platform::Utf8ToUtf16((dir() / "Tarnwick2.log").string()));
        log_.SetHandler(writer_);
    }
    std::filesystem::path file() const { return dir() / "Tarnwick2.log"; }

    std::shared_ptr<qzFileLogWriter> writer_;
    qzLog log_;
};

}  // namespace

TEST(QzFileLogWriter, HeaderFromAGivenClock)
{
    std::tm t{};
    // tm_mon counts from 0, so 11 is December and the 0 set further down is January. Thread 420 is
    // 0x1A4, padded to eight hex digits.
    t.tm_mon = 11;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(qzFileLogWriter::HeaderW(t, 420), u"[Dec 05 07:08:09 tid:000001A4] ");
    EXPECT_EQ(qzFileLogWriter::HeaderA(t, 420), "[Dec 05 07:08:09 000001A4] ");
    t.tm_mon = 0;
    EXPECT_EQ(qzFileLogWriter::HeaderW(t, 0xFFFFFFFFu).substr(0, 4), u"[Jan");
}

TEST_F(LogTest, LinesAreUtf16LeWithHeaderIndentAndCrLf)
{
    qzLogObject* ch = log_.Channel(1);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(log_.Channel(6), nullptr);
    EXPECT_TRUE(log_.Channel(3)->IsEnabled());
    ch->WriteWide(u"error:file[%s] line[%d]", u"日本.txt", 12);
    // One indent level is two spaces, so level 2 puts four in front of the text. The indent
    // belongs to the channel and stays until it is set again.
    ch->SetIndent(2);
    ch->WriteWide(u"indented");
    ch->SetIndent(0);
    // An empty text still makes a line with a header, hence three lines below.
    ch->WriteWide(u"");

    // The writer is still alive here, so each line has to reach the file by the time the write
    // call returns.
    const auto lines = ReadUtf16Lines(file());
    ASSERT_EQ(lines.size(), 3u);
    const std::string want[] = {"error:file[日本.txt] line[12]", "    indented", ""};
    for (size_t i = 0; i < 3; ++i) {
        std::string text;
        ASSERT_TRUE(SplitHeader(lines[i], text)) << platform::Utf16ToUtf8(lines[i]);
        EXPECT_EQ(text, want[i]);
    }
}

TEST_F(LogTest, NarrowLinesHaveNoTidAndStayBytes)
{
    // The file name was set through the wide setter, and narrow lines go to that same file.
    log_.Channel(1)->Write("step:%s=%d", "名前", 3);
    const std::string bytes = twk_test::ReadFile(file());
    EXPECT_TRUE(std::regex_match(bytes, std::regex(R"(^\[[A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d [0-9A-F]{8}\] step:名前=3\r\n$)")))
        << bytes;
}

TEST_F(LogTest, OverlongTextIsCutAtTheBuffer)
{
    log_.Channel(0)->SetIndent(1);
    log_.Channel(0)->WriteWide(u"%s", std::u16string(70000, u'x'));
    const auto lines = ReadUtf16Lines(file());
    ASSERT_EQ(lines.size(), 1u);
    std::string text;
    ASSERT_TRUE(SplitHeader(lines[0], text));
    // The limit counts the indent but not the header: two spaces and kCapacity - 3 letters remain.
    // The text is ASCII, so its UTF-8 size equals its count of UTF-16 units.
    EXPECT_EQ(text.size(), qzLogObject::kCapacity - 1);
    EXPECT_EQ(text.substr(0, 3), "  x");

    // A narrow line is cut at a character boundary: "あ" is three bytes.
    writer_->SetFileNameA((dir() / "narrow.log").string());
    std::string many;
    for (int i = 0; i < 30000; ++i) many += "あ";
    log_.Channel(0)->Write("%s", many);
    const std::string bytes = twk_test::ReadFile(dir() / "narrow.log");
    const size_t header = std::string("[Jan 01 00:00:00 00000000] ").size();
    ASSERT_GT(bytes.size(), header + 2);
    const std::string body = bytes.substr(header, bytes.size() - header - 2);
    // The indent takes 2 bytes and the rest is rounded down to whole three-byte characters. With
    // room for 100 bytes, 98 / 3 * 3 = 96, and with the indent 98.
    EXPECT_EQ(body.size(), 2 + (qzLogObject::kCapacity - 1 - 2) / 3 * 3);
    const std::u16string decoded = platform::Utf8ToUtf16(body);
    EXPECT_TRUE(std::none_of(decoded.begin(), decoded.end(), platform::IsEscapedByte));  // no broken sequence
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

// A wide line cut at the buffer must not end on the first half of a surrogate pair: the pair that
// does not fit is dropped whole, with or without an indent.
TEST_F(LogTest, OverlongWideTextNeverEndsOnAHighSurrogate)
{
    const std::u16string pair = u"\U0001F600";
    struct Case {
        int indent;
        size_t before;    // units before the pair
        size_t wantBody;  // units of the cut line, the indent included
    };
    const size_t room = qzLogObject::kCapacity - 1;
    const Case cases[] = {
        {0, room - 1, room - 1},  // the pair would take the last unit and one more
        {0, room - 2, room},      // the pair fits exactly
        {1, room - 3, room - 1},  // the same cut behind two spaces of indent
        {0, room, room},          // the cut falls before the pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Each case needs a file holding just its own line. It also means the writer has to create
        // the file anew after it was removed.
        std::filesystem::remove(file());
        log_.Channel(2)->SetIndent(c.indent);
        // The tail makes every case overflow, even the one where the pair itself fits exactly.
        log_.Channel(2)->WriteWide(u"%s", std::u16string(c.before, u'x') + pair + u"tail");
        const auto lines = ReadUtf16Lines(file());
        ASSERT_EQ(lines.size(), 1u);
        const std::u16string& line = lines[0];
        const size_t header = line.find(u"] ") + 2;
        const std::u16string body = line.substr(header);
        EXPECT_EQ(body.size(), c.wantBody);
        ASSERT_FALSE(body.empty());
        EXPECT_FALSE(body.back() >= 0xD800 && body.back() <= 0xDBFF) << "ends on a high surrogate";
        EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(body)), body) << "holds a broken pair";
    }
}

TEST_F(LogTest, NoSinkOrNoFileNameWritesNothing)
{
    qzLog bare;
    bare.Channel(1)->WriteWide(u"dropped %d", 1);
    auto unnamed = std::make_shared<qzFileLogWriter>();
    bare.SetHandler(unnamed);
    bare.Channel(1)->WriteWide(u"dropped %d", 2);
    EXPECT_FALSE(std::filesystem::exists(file()));

    // A file that cannot be opened loses the line; the next one tries again.
    writer_->SetFileNameW(platform::Utf8ToUtf16((dir() / "missing" / "x.log").string()));
    log_.Channel(1)->WriteWide(u"lost");
    writer_->SetFileNameW(platform::Utf8ToUtf16(file().string()));
    log_.Channel(1)->WriteWide(u"kept");
    // One line, so the lost text was not kept back and written once a usable name was set.
    EXPECT_EQ(ReadUtf16Lines(file()).size(), 1u);
}

TEST_F(LogTest, ThreadsNeverInterleaveWithinALine)
{
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i) {
                if (!log_.Channel(3)->IsEnabled()) continue;
                // The lock is held by the caller around the whole write, so the test covers
                // writers that follow this rule.
                qzSyncGuard guard(g_csLog);
                log_.Channel(1)->WriteWide(u"thread %d line %04d %s", t, i, std::u16string(50, static_cast<char16_t>(u'a' + t)));
            }
        });
    }
    for (auto& th : threads) th.join();

    const auto lines = ReadUtf16Lines(file());
    // All 8 * 200 = 1600 lines must be there; a line skipped because the channel was disabled
    // would show here too.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // One letter and 49 repeats of it make up the 50 written. The digit must match the letter,
    // thread 3 writing 'd', so a piece of another thread's line would break the pattern or the
    // comparison below.
    const std::regex body(R"(^thread (\d) line \d{4} ([a-h])\2{49}$)");
    for (const auto& line : lines) {
        std::string text;
        ASSERT_TRUE(SplitHeader(line, text));
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, body)) << text;
        EXPECT_EQ(m[2].str()[0] - 'a', std::stoi(m[1].str()));
    }
}
