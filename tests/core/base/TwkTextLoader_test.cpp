#include "core/base/TwkTextLoader.h"

#include "charset/Charset.h"
#include "platform/text/utf.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using twk::TwkTextLoader;

std::vector<std::u16string> Lines(const twk::TwkTextLines& list)
{
    std::vector<std::u16string> out;
    for (size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
    return out;
}

class TwkTextLoaderTest : public twk_test::TempDirTest {
protected:
    std::shared_ptr<twk::TwkTextLines> Load(const std::string& bytes, int32_t encoding = 0)
    {
        return loader.Load(platform::Utf8ToUtf16(WriteFile("text.txt", bytes).string()), encoding);
    }
    TwkTextLoader loader;
};

TEST_F(TwkTextLoaderTest, EncodingsLineEndsAndLastLines)
{
    const std::string sjis = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8";  // あいうえお
    const std::u16string aiueo = u"あいうえお";
    struct Case {
        const char* what;
        std::string bytes;
        int32_t requested;
        std::vector<std::u16string> lines;
        int32_t encoding;
        int32_t lineEnd;  // 9: no line end met
    };
    const Case cases[] = {
        {"sjis crlf", sjis + "\r\nb", 0, {aiueo, u"b"}, 2, 0},
        {"sjis final crlf", sjis + "\r\nb\r\n", 0, {aiueo, u"b", u""}, 2, 0},
        {"utf16le bom", std::string("\xff\xfe"
                                    "a\0\r\0\n\0b\0\r\0\n\0",
                                    14),
         0,
         {u"a", u"b"},
         4,
         0},
        {"utf16be bom", std::string("\xfe\xff\0a\0\n\0b", 8), 5, {u"a", u"b"}, 5, 2},
        {"utf8 bom", "\xef\xbb\xbf\xe3\x81\x82\xe3\x81\x84\nb", 0, {u"あい", u"b"}, 6, 2},
        {"lf only", "a\nb\n", 0, {u"a", u"b", u""}, 2, 2},
        {"last lone cr", "a\r\nb\r", 0, {u"a", u"b", u""}, 2, 1},
        {"no line end", "abc", 0, {u"abc"}, 2, 9},
        {"euc-jp chosen", "\xa4\xa2\n", 3, {u"あ", u""}, 3, 2},
        {"iso-2022-jp chosen", "\x1b$B$\"\x1b(B!\n", 1, {u"あ!", u""}, 1, 2},
        {"invalid byte keeps the rest",
         "abc\xff"
         "def\nxyz",
         6,
         {u"abc\uFFFDdef", u"xyz"},
         6,
         2},
        {"cut sequence at the end", "ab\xe3\x81", 6, {u"ab\uFFFD"}, 6, 9},
    };
    for (const Case& c : cases) {
        loader = TwkTextLoader();
        loader.lineEnd = 9;
        const auto lines = Load(c.bytes, c.requested);
        ASSERT_TRUE(lines) << c.what;
        EXPECT_EQ(Lines(*lines), c.lines) << c.what;
        EXPECT_EQ(loader.encoding, c.encoding) << c.what;
        EXPECT_EQ(loader.lineEnd, c.lineEnd) << c.what;
    }
}

TEST_F(TwkTextLoaderTest, ChunkBoundariesSplitNeitherLineEndsNorCharacters)
{
    const std::string a1023(1023, 'a');
    auto lines = Load(a1023 + "\r\nb", 6);
    ASSERT_TRUE(lines);
    EXPECT_EQ(Lines(*lines), (std::vector<std::u16string>{std::u16string(1023, u'a'), u"b"}));
    EXPECT_EQ(loader.lineEnd, 0);

    // A three-byte character across bytes 1023-1025, many times over.
    std::string text;
    for (int i = 0; i < 50; ++i) text += std::string(1023 - text.size() % 1024, 'x') + "\xe3\x81\x82";
    lines = Load(text, 6);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1u);
    const std::u16string line((*lines)[0]);
    EXPECT_EQ(line.find(u'\uFFFD'), std::u16string::npos);
    EXPECT_EQ(static_cast<size_t>(std::count(line.begin(), line.end(), u'あ')), 50u);
    EXPECT_EQ(platform::Utf16ToUtf8(line), text);
}

// The lines of a text as the converter decodes it, split by the plain rules: the reference for
// the loader's own UTF-8 reading.
std::vector<std::u16string> ReferenceLines(const std::string& bytes)
{
    const std::u16string text = libtwk_iconv::ToWide(bytes, libtwk_iconv::kUtf8);
    std::vector<std::u16string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            lines.emplace_back();
        } else if (text[i] == u'\n') {
            if (i == 0 || text[i - 1] != u'\r') lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

TEST_F(TwkTextLoaderTest, Utf8ReadingMatchesTheConverterOnRandomText)
{
    // Valid characters of every length, line ends, and every kind of bad sequence the converter
    // refuses: stray continuation bytes, overlong forms, encoded surrogates, values past U+10FFFF,
    // sequences cut by a line end or by the end of the text.
    const std::vector<std::string> pieces = {
        "a",
        "Z",
        " ",
        "\t",
        "\r",
        "\n",
        "\r\n",
        "\xc3\xa9",
        "\xe3\x81\x82",
        "\xf0\x9f\x98\x80",
        "\xef\xbf\xbd",
        "\x80",
        "\xbf",
        "\xff",
        "\xc0\x80",
        "\xc1\xbf",
        "\xe0\x80\x80",
        "\xe0\x9f\xbf",
        "\xed\xa0\x80",
        "\xf0\x8f\xbf\xbf",
        "\xf4\x90\x80\x80",
        "\xf5\x80\x80\x80",
        "\xe3\x81",
        "\xf0\x9f\x98",
        "\xc3",
        "\xe3",
        "\xed\x9f\xbf",
    };
    std::mt19937 rng(2137);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
        if (text.compare(0, 3, "\xef\xbb\xbf") == 0) text.insert(0, "a");  // a signature is skipped by design
        SCOPED_TRACE(::testing::PrintToString(text));
        loader = TwkTextLoader();
        const auto lines = Load(text, libtwk_iconv::kUtf8);
        ASSERT_TRUE(lines);
        ASSERT_EQ(Lines(*lines), ReferenceLines(text));
    }
    // Around the loader's read size: characters, bad sequences and CR LF cut at the border.
    const size_t border = 1024 * 1024;
    for (const std::string cut : {"\xe3\x81\x82", "\xf0\x9f\x98\x80", "\r\n",
                                  "\xe3\x81"
                                  "b",
                                  "\xf0\x9f\x98\r"}) {
        for (size_t before = 1; before < cut.size() + 1; ++before) {
            std::string text(border - before, 'x');
            text += cut + "tail\r\n";
            loader = TwkTextLoader();
            const auto lines = Load(text, libtwk_iconv::kUtf8);
            ASSERT_TRUE(lines);
            EXPECT_EQ(Lines(*lines), ReferenceLines(text)) << ::testing::PrintToString(cut) << " " << before;
        }
    }
}

TEST_F(TwkTextLoaderTest, EmptyMissingAndLimitedFiles)
{
    EXPECT_FALSE(Load(""));
    EXPECT_FALSE(loader.Load(platform::Utf8ToUtf16((dir() / "missing.txt").string()), 0));
    EXPECT_FALSE(loader.Load(platform::Utf8ToUtf16(dir().string()), 0));

    std::string hundred;
    for (int i = 0; i < 25; ++i) hundred += "ab\r\n";
    loader.sizeLimit = 10;
    const auto lines = Load(hundred);
    ASSERT_TRUE(lines);
    EXPECT_EQ(loader.fileSize, 100u);
    EXPECT_EQ(loader.bytesToRead, 10u);
    // The first 10 bytes: "ab CR LF ab CR LF ab".
    EXPECT_EQ(Lines(*lines), (std::vector<std::u16string>{u"ab", u"ab", u"ab"}));
}

TEST_F(TwkTextLoaderTest, ManyLinesAreCountedExactly)
{
    std::string text;
    for (int i = 0; i < 60000; ++i) text += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    const auto lines = Load(text, 0);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->size(), 60001u);  // the text ends with a line end: an empty last line
    EXPECT_EQ(lines->at(59999), u"line 59999");
}

TEST_F(TwkTextLoaderTest, LinesAcrossTheEndsOfTheTextPiecesAndOfTheIndexPieces)
{
    // The lines' text is kept in pieces of about a million code units, the lines' places in pieces
    // of 65,536 lines: a line cut by a piece's end moves whole into the next piece, a line longer
    // than a piece gets one of its own, empty lines fall anywhere. Read as UTF-8 (decoded by the
    // loader itself) and as UTF-16LE, every line must come back as written. (The texts end with a
    // line of text: UTF-16LE keeps no empty line after a final line end.)
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, size_t>> runs;  // (lines, code units a line)
    };
    const Case cases[] = {
        {"lines of 1000 cut by the first piece's end", {{1100, 1000}}},
        // Read a megabyte at a time: lines begun in one read move to a new piece in the next.
        {"lines cut by a read and by a piece's end", {{3, 700000}}},
        {"empty lines where the piece changes", {{1048, 1000}, {5, 0}, {1, 2000}, {3, 0}, {60, 999}}},
        {"lines longer than a piece between short ones", {{10, 5}, {1, size_t(3) << 20}, {10, 5}, {1, size_t(1) << 20}, {2, 0}, {1, 5}}},
        {"a piece of one line, then more than an index piece of lines", {{1, (size_t(1) << 20) + 7}, {70000, 3}, {1, 0}, {1, 4}}},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> want;
        for (const auto& [count, length] : c.runs) {
            for (size_t i = 0; i < count; ++i) {
                std::u16string line(length, u'a');
                for (size_t k = 0; k < length; ++k) line[k] = static_cast<char16_t>(u'a' + (want.size() + k) % 26);
                if (length > 0 && want.size() % 7 == 0) line[length / 2] = u'あ';  // three bytes in UTF-8
                want.push_back(std::move(line));
            }
        }
        std::u16string text;
        for (size_t i = 0; i < want.size(); ++i) text += (i ? u"\n" : u"") + want[i];
        std::string utf16le;
        for (char16_t u : text) utf16le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        for (const auto& [encoding, bytes] : {std::pair{6, platform::Utf16ToUtf8(text)}, std::pair{4, utf16le}}) {
            const auto lines = Load(bytes, encoding);
            ASSERT_TRUE(lines) << c.what;
            ASSERT_EQ(lines->size(), want.size()) << c.what << ", encoding " << encoding;
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ((*lines)[i], want[i]) << c.what << ", encoding " << encoding << ", line " << i;
            EXPECT_THROW(lines->at(want.size()), std::out_of_range);
        }
    }
}

TEST_F(TwkTextLoaderTest, AFileThatShrinksWhileReadEndsEarlyWithoutCrashing)
{
    const std::string line(99, 'z');
    std::string text;
    for (int i = 0; i < 40000; ++i) text += line + "\n";  // 4 MB
    const auto path = WriteFile("shrink.txt", text);
    std::atomic<bool> stop{false};
    std::thread shrinker([&] {
        std::error_code ec;
        for (uintmax_t size = text.size(); !stop && size > 0; size /= 2) std::filesystem::resize_file(path, size, ec);
    });
    for (int round = 0; round < 3; ++round) {
        TwkTextLoader l;
        const auto lines = l.Load(platform::Utf8ToUtf16(path.string()), 6);
        if (lines) {
            EXPECT_LE(lines->size(), 40001u);
        }
    }
    stop = true;
    shrinker.join();
}

}  // namespace
