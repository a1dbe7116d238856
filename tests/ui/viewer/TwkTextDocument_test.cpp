/*
 * These tests check how a file's bytes become lines of UTF-16 text. Each one writes bytes to a
 * temporary file, opens it with a size limit and an encoding code, and compares the lines read
 * back; 0 stands for no limit and for detection. The first lines are available as soon as a
 * document opens, while the rest are indexed in the background, so a test that needs the final
 * line count waits for completion first. Opening yields a null pointer when there is nothing to
 * show.
 */
#include "ui/viewer/TwkTextDocument.h"

#include "platform/text/utf.h"
#include "support/test_util.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using twk::TwkTextDocument;

// The bytes of UTF-8 text in another character set, through the C library's converter.
std::string Encode(const std::string& utf8, const char* charset)
{
    iconv_t cd = iconv_open(charset, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    // iconv takes a pointer to writable input, hence the copy. Four bytes for each input byte plus
    // 16 leaves room for the wider encodings and for the escape sequences of ISO-2022-JP.
    std::string in = utf8, out(utf8.size() * 4 + 16, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << charset;
    iconv(cd, nullptr, nullptr, &op, &ol);  // ISO-2022-JP returns to ASCII at the end
    iconv_close(cd);
    // iconv lowers ol by the bytes it writes, so what remains of it is the unused tail.
    out.resize(out.size() - ol);
    return out;
}

// Waits for the index to finish before counting, since LineCount() can still grow until then. Not
// for documents whose partial state is under test.
std::vector<std::u16string> AllLines(TwkTextDocument& doc)
{
    EXPECT_TRUE(doc.WaitComplete(std::chrono::seconds(30)));
    std::vector<std::u16string> lines;
    for (uint64_t i = 0; i < doc.LineCount(); ++i) lines.push_back(doc.Line(i));
    return lines;
}

std::vector<std::u16string> Lines(std::initializer_list<const char*> utf8)
{
    std::vector<std::u16string> out;
    for (const char* s : utf8) out.push_back(platform::Utf8ToUtf16(s));
    return out;
}

class TwkTextDocumentTest : public twk_test::TempDirTest {
protected:
    // Writes the bytes and opens them in one step. Using the same name again replaces the file, so
    // a loop has to let go of the earlier document first, as the loops here do by scope.
    std::shared_ptr<TwkTextDocument> Open(const std::string& name, const std::string& bytes, uint64_t limit = 0,
                                          int32_t encoding = 0)
    {
        return TwkTextDocument::Open(platform::Utf8ToUtf16(WriteFile(name, bytes).string()), limit, encoding);
    }
};

// Three lines end in LF, CR LF and CR in turn and the last has no line end, so four lines are
// expected whatever the encoding.
const char* const kJapanese =
    "日本語のテキストです。漢字とひらがな、カタカナ。\n"
    "二行目: ASCII と全角ＡＢＣ\r\n"
    "三行目\r"
    "最後の行";

// Opens each encoding twice, once detected (0) and once by its code, and expects the same code and
// text both times. A byte-order mark must not show up in the first line. The two UTF-16 forms are
// tried with their marks.
TEST_F(TwkTextDocumentTest, EveryEncodingShowsTheSameText)
{
    const auto expected = Lines({"日本語のテキストです。漢字とひらがな、カタカナ。", "二行目: ASCII と全角ＡＢＣ", "三行目", "最後の行"});
    struct Case {
        const char* charset;
        std::string prefix;  // byte-order mark
        int32_t code;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF", 6},
        {"UTF-8", "", 6},
        {"CP932", "", 2},
        {"EUC-JP", "", 3},
        {"ISO-2022-JP", "", 1},
        {"UTF-16LE", "\xFF\xFE", 4},
        {"UTF-16BE", "\xFE\xFF", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + (c.prefix.empty() ? "" : " with BOM"));
        const std::string bytes = c.prefix + Encode(kJapanese, c.charset);
        for (int32_t asked : {0, c.code}) {
            auto doc = Open("t.txt", bytes, 0, asked);
            ASSERT_TRUE(doc);
            EXPECT_EQ(doc->Encoding(), c.code) << "asked " << asked;
            EXPECT_EQ(AllLines(*doc), expected) << "asked " << asked;
        }
    }
}

// A line end also begins the next line, so text that ends in one has an empty last line: "a\n"
// gives "a" and "". A file holding just a byte-order mark is not empty and shows one empty line,
// unlike the file of no bytes in NothingToShow.
TEST_F(TwkTextDocumentTest, LineEnds)
{
    struct Case {
        std::string bytes;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"a\r\nb\rc\n\nd", Lines({"a", "b", "c", "", "d"})},
        {"a\n", Lines({"a", ""})},
        {"a\r", Lines({"a", ""})},
        {"\r\n\r\n", Lines({"", "", ""})},
        {"one line", Lines({"one line"})},
        {"\xEF\xBB\xBF", Lines({""})},
    };
    for (const Case& c : cases) {
        auto doc = Open("e.txt", c.bytes, 0, 6);
        ASSERT_TRUE(doc);
        EXPECT_EQ(AllLines(*doc), c.lines) << c.bytes;
    }
    // In UTF-16 only whole code units end lines: U+0A0D is no line end.
    auto doc = Open("w.txt", std::string("\xFF\xFE"
                                         "a\0\r\0\n\0\x0D\x0A"
                                         "b\0",
                                         12),
                    0, 0);
    ASSERT_TRUE(doc);
    // After the mark come five little-endian code units: a, CR, LF, U+0A0D, b. The CR and LF units
    // together make one line end, and the bytes 0D 0A that follow stay inside the second line.
    EXPECT_EQ(AllLines(*doc), (std::vector<std::u16string>{u"a", u"\u0A0Db"}));
}

// No bytes, no such file, a folder and an empty path all give a null pointer, so a caller needs
// just one check.
TEST_F(TwkTextDocumentTest, NothingToShow)
{
    EXPECT_FALSE(Open("empty.txt", ""));
    EXPECT_FALSE(TwkTextDocument::Open(platform::Utf8ToUtf16((dir() / "missing.txt").string()), 0, 0));
    EXPECT_FALSE(TwkTextDocument::Open(platform::Utf8ToUtf16(dir().string()), 0, 0));
    EXPECT_FALSE(TwkTextDocument::Open(u"", 0, 0));
}

TEST_F(TwkTextDocumentTest, SizeLimitShowsTheFirstBytesAndNoBrokenCharacter)
{
    std::string ascii;
    for (int i = 0; ascii.size() < 5000; ++i) ascii += "line " + std::to_string(i) + "\n";
    // The loop stops at the first line that reaches 5000, so the excess is trimmed to give an
    // exact size.
    ascii.resize(5000);
    auto doc = Open("a.txt", ascii, 1000, 0);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->BytesShown(), 1000u);
    std::u16string joined;
    for (const auto& line : AllLines(*doc)) joined += line + u"\n";
    // The loop adds a line end after the last line too, which the text does not have there. This
    // also holds when the cut falls right after a line end: the lines "a" and "" join to "a\n\n",
    // and the pop leaves "a\n".
    joined.pop_back();
    EXPECT_EQ(joined, platform::Utf8ToUtf16(ascii.substr(0, 1000)));

    // Every cut of a double-byte text falls inside a character half the time.
    const std::string text = "漢字かな交じり文";
    struct Case {
        const char* charset;
        std::string prefix;
        int32_t code;
    } cases[] = {{"CP932", "", 2}, {"EUC-JP", "", 3}, {"UTF-8", "", 6}, {"UTF-16LE", "\xFF\xFE", 4}, {"ISO-2022-JP", "", 1}};
    for (const Case& c : cases) {
        const std::string bytes = c.prefix + Encode(text, c.charset);
        // Tries every cut short of the whole file, including those inside the byte-order mark and
        // inside an escape sequence. Each must still open and give one line, even if that line is
        // empty.
        for (uint64_t limit = 1; limit < bytes.size(); ++limit) {
            SCOPED_TRACE(std::string(c.charset) + " limit " + std::to_string(limit));
            auto cut = Open("c.txt", bytes, limit, c.code);
            ASSERT_TRUE(cut);
            const auto lines = AllLines(*cut);
            ASSERT_EQ(lines.size(), 1u);
            const std::u16string whole = platform::Utf8ToUtf16(text);
            EXPECT_EQ(lines[0], whole.substr(0, lines[0].size())) << "a prefix of the text, no replacement";
            const uint64_t text = limit > c.prefix.size() ? limit - c.prefix.size() : 0;
            // Characters here take 3 bytes in UTF-8 and 2 in the others. With CP932 cut at 5
            // bytes, 5 / 2 = 2, so at least one character must be shown. ISO-2022-JP (code 1) is
            // left out because its escape sequences use bytes without giving characters.
            if (c.code != 1) EXPECT_GE(lines[0].size() + 1, text / (c.code == 6 ? 3 : 2)) << "no more than the cut character is lost";
        }
    }

    // Characters beyond the basic plane: UTF-16 holds each as a surrogate pair, which a cut can
    // split; the half before the cut is no character and is not shown.
    const std::u16string wide = platform::Utf8ToUtf16("𠮷野家の𩸽定食😀");
    const Case pairs[] = {{"UTF-16LE", "\xFF\xFE", 4}, {"UTF-16BE", "\xFE\xFF", 5}, {"UTF-8", "", 6}};
    for (const Case& c : pairs) {
        const std::string bytes = c.prefix + Encode(platform::Utf16ToUtf8(wide), c.charset);
        // Starts one byte past the mark, so the unsigned subtraction below cannot wrap.
        for (uint64_t limit = c.prefix.size() + 1; limit < bytes.size(); ++limit) {
            SCOPED_TRACE(std::string(c.charset) + " limit " + std::to_string(limit));
            auto cut = Open("p.txt", bytes, limit, c.code);
            ASSERT_TRUE(cut);
            const auto lines = AllLines(*cut);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], wide.substr(0, lines[0].size()));
            // The first character takes 4 bytes in all three encodings, as a pair in UTF-16 and as
            // one sequence in UTF-8, so from 4 bytes on the line cannot be empty.
            ASSERT_FALSE(lines[0].empty() && limit - c.prefix.size() >= 4) << "a whole pair was shown";
            // 0xD800 to 0xDBFF are the first halves of pairs; one at the end of the line would
            // mean its second half was cut off.
            if (!lines[0].empty()) EXPECT_FALSE(lines[0].back() >= 0xD800 && lines[0].back() <= 0xDBFF) << "half of a pair";
        }
    }
}

TEST_F(TwkTextDocumentTest, LargeFileIsIndexedBehindTheFirstLines)
{
    // Line ends of every kind, CR LF also across the bytes indexed at once.
    std::string bytes;
    std::vector<std::u16string> expected;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i) {
        std::string line = "row " + std::to_string(i) + (i % 7 == 0 ? " 日本語" : "") + std::string(i % 50, 'x');
        // Picks the one row that would reach the boundary. The condition ensures the row is at
        // least as long as the new size, so resize shortens it or leaves it alone and does not pad
        // it with zeros. Afterwards the text reaches the boundary, so this cannot happen twice.
        if (bytes.size() < TwkTextDocument::kFirstIndexBytes && bytes.size() + line.size() + 2 > TwkTextDocument::kFirstIndexBytes)
            line.resize(TwkTextDocument::kFirstIndexBytes - bytes.size() - 1);  // its CR is the last byte indexed at once
        expected.push_back(platform::Utf8ToUtf16(line));
        bytes += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n"
                                                          : "\r");
    }
    // Takes off the final line end, one byte or two, because it would add an empty line that
    // expected does not hold.
    bytes.pop_back();
    if (bytes.back() == '\r') bytes.pop_back();
    auto doc = Open("big.txt", bytes, 0, 6);
    ASSERT_TRUE(doc);
    // Read without waiting, straight after opening.
    EXPECT_GT(doc->LineCount(), 1000u) << "the first lines are there at once";
    EXPECT_EQ(doc->Line(3), expected[3]);
    ASSERT_TRUE(doc->WaitComplete(std::chrono::seconds(60)));
    ASSERT_EQ(doc->LineCount(), expected.size());
    // 997 shares no factor with 3 or 7, so the samples pass through all three line ends and
    // through rows with and without Japanese.
    for (uint64_t i = 0; i < expected.size(); i += 997) EXPECT_EQ(doc->Line(i), expected[i]) << i;
    EXPECT_EQ(doc->Line(expected.size() - 1), expected.back());
    EXPECT_TRUE(doc->Line(expected.size()).empty());
}

TEST_F(TwkTextDocumentTest, FileThatShrinksWhileShownGivesShorterText)
{
    std::string bytes;
    for (int i = 0; bytes.size() < 8 * 1024 * 1024; ++i) bytes += "line " + std::to_string(i) + "\n";
    const auto path = WriteFile("shrink.txt", bytes);
    auto doc = TwkTextDocument::Open(platform::Utf8ToUtf16(path.string()), 0, 0);
    ASSERT_TRUE(doc);
    // The background index may be finished or still running when the file is cut, so the test
    // assumes no particular line count.
    std::filesystem::resize_file(path, 100);
    ASSERT_TRUE(doc->WaitComplete(std::chrono::seconds(60)));
    // Lines indexed before the cut read as empty now; none of it faults.
    for (uint64_t i = 0; i < doc->LineCount(); i += 101) (void)doc->Line(i);
    // Lies within the 100 bytes that are left, so it still reads in full.
    EXPECT_EQ(doc->Line(0), u"line 0");
    EXPECT_TRUE(doc->Line(doc->LineCount() - 1).empty());
}

}  // namespace
