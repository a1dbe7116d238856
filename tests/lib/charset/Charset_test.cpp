/*
 * Runs the charset library over tables of raw byte strings: naming encodings, spotting a BOM,
 * guessing an encoding from content and converting to UTF-16. Encodings are plain numbers from 1
 * to 7, and DetectBom answers 0 for no BOM. The file fixture takes reference bytes from the iconv
 * program, so detection and ToWide are checked against an independent converter. The last test
 * steps a Converter by hand and pins down its byte counters and result codes.
 */
#include "charset/Charset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "platform/text/utf.h"
#include "support/test_util.h"

namespace {

using namespace libtwk_iconv;

TEST(Charset, EncodingNamesAndBoms)
{
    // 0 and 8 lie just outside the range and give a null pointer, not an empty string, so a caller
    // has to test the name before using it.
    EXPECT_EQ(GetEncodingName(0), nullptr);
    EXPECT_EQ(GetEncodingName(8), nullptr);
    EXPECT_STREQ(GetEncodingName(1), "ISO-2022-JP");
    EXPECT_STREQ(GetEncodingName(2), "CP932");
    EXPECT_STREQ(GetEncodingName(7), "UTF-7");

    struct Case {
        std::string bytes;
        int bom;
    };
    // The FE FF row is split into two literals because a hex escape swallows every hex digit after
    // it: "\xFFa" would be one oversized escape. A BOM cut short, such as EF BB, counts as none.
    const Case cases[] = {
        {"\xFF\xFE", 4},
        {"\xFE\xFF"
         "a",
         5},
        {"\xEF\xBB\xBF", 6},
        {"\xEF\xBB", 0},
        {"\xFF", 0},
        {"", 0},
        {"abc", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DetectBom(c.bytes.data(), c.bytes.size()), c.bom) << c.bytes;
}

TEST(Charset, DetectionTable)
{
    struct Case {
        const char* name;
        std::string bytes;
        int expected;
    };
    // Rows with a NUL inside pass an explicit length, since a plain literal would end at the first
    // NUL. The rows also fix the order of the tests: a NUL outranks an escape sequence, and an
    // escape outranks valid UTF-8. In "a\0b\0\0c" the NULs sit at offsets 1, 3 and 4, two odd
    // against one even, hence UTF-16LE (4). With no evidence, or with a tie between Shift_JIS and
    // EUC-JP, the answer is 2.
    const Case cases[] = {
        {"utf-8 bom", "\xEF\xBB\xBF\x82\xA0\x00", 6},
        {"empty", "", 2},
        {"ascii", "plain text\r\n", 2},
        {"nul means utf-16le", std::string("a\0b\0", 4), 4},
        {"nul after fe ff", std::string("\xFE\xFF\0a", 4), 5},
        {"nul at even offsets means utf-16be", std::string("\0a\0b\x65\xE5", 6), 5},
        {"more nul at odd offsets means utf-16le", std::string("a\0b\0\0c", 6), 4},
        {"fe ff decides without nul", "\xFE\xFF\x65\xE5\x67\x2C", 5},
        {"ff fe decides without nul", "\xFF\xFE\xE5\x65\x2C\x67", 4},
        {"esc $ B", "\x1B$B$3$s\x1B(B", 1},
        {"esc ( J", "abc\x1B(Jx", 1},
        {"esc $ @", "\x1B$@", 1},
        {"esc inside utf-8", "\xE6\x97\xA5\xE6\x9C\xAC\x1B$B", 1},
        {"broken escape", "\x1B\x1B$B", 2},
        {"nul before escape", std::string("a\0\x1B$B", 5), 4},
        {"utf-8", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt", 6},
        {"stray continuation keeps utf-8", "\x80\xBF\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt", 6},
        {"well-formed two-byte utf-8", "caf\xC3\xA9", 6},
        {"utf-8 kanji that count as much shift_jis", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 6},
        {"utf-8 cut by the end of the sample", "\xE6\x97\xA5\xE6\x9C", 6},
        {"overlong form is no utf-8", "\xC0\xAF\xE6\x97\xA5", 2},
        {"encoded surrogate is no utf-8", "\xED\xA0\x80\xE6\x97\xA5\xE6\x9C\xAC", 2},
        {"shift_jis", "\x83\x65\x83\x58\x83\x67 1", 2},
        {"euc-jp", "\xA5\xC6\xA5\xB9\xA5\xC8 1", 3},
        {"euc-jp kana pair", "\xB1\xB2", 3},
        {"sjis and euc tie", "\x8E\xB1\x8E\xB2\x8E\xB3", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectEncoding(c.bytes.data(), c.bytes.size()), c.expected);
    }
}

class CharsetFiles : public twk_test::TempDirTest {
protected:
    // The sample converted by the system's iconv program.
    std::string Iconv(const std::string& utf8, const char* to)
    {
        const auto in = WriteFile("in.txt", utf8);
        const auto out = dir() / "out.bin";
        // The output goes through a file, so the NUL bytes of UTF-16 come back whole. The quotes
        // keep a path with spaces in one piece.
        const std::string cmd = std::string("iconv -f UTF-8 -t ") + to + " '" + in.string() + "' > '" + out.string() + "'";
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return twk_test::ReadFile(out);
    }
};

TEST_F(CharsetFiles, SamplesFromIconvAreDetectedAndConvertedBack)
{
    ASSERT_TRUE(Load());
    const std::string sample =
        "Tarnwick 2.0: 日本語のテキストです。\nファイル名「テスト.txt」、サイズ 12 KB、更新 2024-05-01\n";
    const std::u16string wide = platform::Utf8ToUtf16(sample);
    struct Case {
        const char* iconv_name;
        int encoding;
        bool detected;  // UTF-7 is never detected
        std::string prefix;
    };
    // iconv writes no BOM when the byte order is part of the name, so the UTF-16BE row adds its
    // own. The UTF-16LE row goes without one and has to be recognised by the NULs of its ASCII
    // characters.
    const Case cases[] = {
        {"ISO-2022-JP", 1, true, ""},
        {"CP932", 2, true, ""},
        {"EUC-JP", 3, true, ""},
        {"UTF-16LE", 4, true, ""},
        {"UTF-16BE", 5, true, "\xFE\xFF"},
        {"UTF-8", 6, true, ""},
        {"UTF-7", 7, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iconv_name);
        const std::string bytes = c.prefix + Iconv(sample, c.iconv_name);
        ASSERT_FALSE(bytes.empty());
        if (c.detected) {
            EXPECT_EQ(DetectEncoding(bytes.data(), bytes.size()), c.encoding);
        }
        std::u16string back = ToWide(bytes, c.encoding);
        // The added BOM may come through conversion as U+FEFF. It is dropped only if present, so
        // the test does not depend on whether ToWide keeps it.
        if (!c.prefix.empty() && !back.empty() && back[0] == 0xFEFF) back.erase(0, 1);
        EXPECT_EQ(back, wide);
    }
}

TEST(Charset, DamagedInputIsReplacedAndEnds)
{
    struct Case {
        const char* name;
        std::string bytes;
        int encoding;
        std::u16string expected;
    };
    // The rows show how much one replacement covers. In 81 20 only the lead byte is replaced and
    // the space survives; the cut sequence E6 97 gives a single U+FFFD for its two bytes, while FF
    // FE gives one for each.
    const Case cases[] = {
        {"invalid cp932 trail", "a\x81\x20z\x82\xA0", 2, u"a\uFFFD z\u3042"},
        {"truncated cp932", "ab\x82", 2, u"ab\uFFFD"},
        {"invalid utf-8",
         "a\xFF\xFE"
         "b",
         6, u"a\uFFFD\uFFFDb"},
        {"truncated utf-8", "\xE6\x97\xA5\xE6\x97", 6, u"日\uFFFD"},
        {"odd utf-16le", std::string("a\0b", 3), 4, u"a\uFFFD"},
        {"8-bit byte in iso-2022-jp", "a\xA4z", 1, u"a\uFFFDz"},
        {"unknown number counts as utf-8", "\xC3\xA9", 99, u"é"},
        {"empty", "", 2, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A hang detector: every step of the conversion must make progress.
        auto result = std::async(std::launch::async, [&c] { return ToWide(c.bytes, c.encoding); });
        ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        // Both sides are turned into UTF-8 so that a mismatch prints as readable text.
        EXPECT_EQ(platform::Utf16ToUtf8(result.get()), platform::Utf16ToUtf8(c.expected));
    }
}

TEST(Charset, ConverterSteps)
{
    Converter c(kCp932);
    ASSERT_TRUE(c.IsOpen());
    const std::string in = "\x82\xA0\x82\xA2";
    char16_t out[1];
    // Both counters are in bytes, so the one-unit buffer counts as 2. Convert lowers them but
    // leaves the pointers to the caller, which is why later calls pass in.data() + 2.
    size_t out_left = sizeof(out), in_left = in.size();
    EXPECT_EQ(c.Convert(in.data(), out, &out_left, &in_left), Converter::kOk);  // output produced
    EXPECT_EQ(out_left, 0u);
    EXPECT_EQ(in_left, 2u);
    EXPECT_EQ(out[0], u'あ');
    out_left = sizeof(out);
    in_left = 1;
    // Only the lead byte 82 is offered, so more input could still complete the character. The pair
    // 81 20 below is complete but wrong and gives kInvalid instead.
    EXPECT_EQ(c.Convert(in.data() + 2, out, &out_left, &in_left), Converter::kIncomplete);
    out_left = 0;
    in_left = 2;
    EXPECT_EQ(c.Convert(in.data() + 2, out, &out_left, &in_left), Converter::kOutputFull);
    const std::string bad = "\x81\x20";
    out_left = sizeof(out);
    in_left = bad.size();
    EXPECT_EQ(c.Convert(bad.data(), out, &out_left, &in_left), Converter::kInvalid);
}

}  // namespace
