/*
 * Holds the text and byte helpers to exact results: size texts, byte search, encoding names and
 * decoding, random texts, number and boolean texts, and the forwarding of viewer commands. Fixed
 * tables supply the expected values, except that the byte search is compared with std::search on
 * random input and random texts are judged by the characters they contain. The tests share no
 * fixture. Two of them change state that outlives a single call: one seeds std::rand, the other
 * registers a main frame window and clears it again at its end.
 */
#include "core/base/TwkUtil_Convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "platform/window/window.h"
#include "support/command_sink.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"

namespace {

using namespace twk::util;

TEST(SizeTexts, EveryStyleIsPinned)
{
    const struct {
        uint64_t bytes;
        // The index is the style number. Styles 3 to 5 divide by powers of 1000 and styles 7 and 8
        // by powers of 1024, all cut after one decimal and not rounded: 1023999 bytes are 0.9 MB.
        // Style 6 rounds up to whole KB, so 1 byte is 1 KB and 1536 bytes are 2 KB. Style 2 keeps
        // three digits and moves to the next unit once the number would reach 1000: 1023999 is 999
        // KB, but 1024000 is 0.97 MB.
        std::u16string styles[9];
    } cases[] = {
        {0, {u"0", u"0", u"0", u"0.0 K", u"0.0 M", u"0.0 G", u"0 KB", u"0.0 MB", u"0.0 GB"}},
        {1, {u"1", u"1", u"1", u"0.0 K", u"0.0 M", u"0.0 G", u"1 KB", u"0.0 MB", u"0.0 GB"}},
        {99, {u"99", u"99", u"99", u"0.0 K", u"0.0 M", u"0.0 G", u"1 KB", u"0.0 MB", u"0.0 GB"}},
        {999, {u"999", u"999", u"999", u"0.9 K", u"0.0 M", u"0.0 G", u"1 KB", u"0.0 MB", u"0.0 GB"}},
        {1023, {u"1023", u"1,023", u"1023", u"1.0 K", u"0.0 M", u"0.0 G", u"1 KB", u"0.0 MB", u"0.0 GB"}},
        {1024, {u"1024", u"1,024", u"1.00 KB", u"1.0 K", u"0.0 M", u"0.0 G", u"1 KB", u"0.0 MB", u"0.0 GB"}},
        {1536, {u"1536", u"1,536", u"1.50 KB", u"1.5 K", u"0.0 M", u"0.0 G", u"2 KB", u"0.0 MB", u"0.0 GB"}},
        {10239, {u"10239", u"10,239", u"9.99 KB", u"10.2 K", u"0.0 M", u"0.0 G", u"10 KB", u"0.0 MB", u"0.0 GB"}},
        {102399,
         {u"102399", u"102,399", u"99.9 KB", u"102.3 K", u"0.1 M", u"0.0 G", u"100 KB", u"0.0 MB", u"0.0 GB"}},
        {1023999,
         {u"1023999", u"1,023,999", u"999 KB", u"1023.9 K", u"1.0 M", u"0.0 G", u"1,000 KB", u"0.9 MB", u"0.0 GB"}},
        {1024000,
         {u"1024000", u"1,024,000", u"0.97 MB", u"1024.0 K", u"1.0 M", u"0.0 G", u"1,000 KB", u"0.9 MB", u"0.0 GB"}},
        {1000000,
         {u"1000000", u"1,000,000", u"976 KB", u"1000.0 K", u"1.0 M", u"0.0 G", u"977 KB", u"0.9 MB", u"0.0 GB"}},
        {1048576,
         {u"1048576", u"1,048,576", u"1.00 MB", u"1048.5 K", u"1.0 M", u"0.0 G", u"1,024 KB", u"1.0 MB", u"0.0 GB"}},
        {1234567,
         {u"1234567", u"1,234,567", u"1.17 MB", u"1234.5 K", u"1.2 M", u"0.0 G", u"1,206 KB", u"1.1 MB", u"0.0 GB"}},
        {1000000000,
         {u"1000000000", u"1,000,000,000", u"953 MB", u"1000000.0 K", u"1000.0 M", u"1.0 G", u"976,563 KB",
          u"953.6 MB", u"0.9 GB"}},
        {1099511627776ull,
         {u"1099511627776", u"1,099,511,627,776", u"1.00 TB", u"1099511627.7 K", u"1099511.6 M", u"1099.5 G",
          u"1,073,741,824 KB", u"1048576.0 MB", u"1024.0 GB"}},
        {1125899906842623999ull,
         {u"1125899906842623999", u"1,125,899,906,842,623,999", u"999 PB", u"1125899906842623.9 K",
          u"1125899906842.6 M", u"1125899906.8 G", u"1,099,511,627,776,000 KB", u"1073741823999.9 MB",
          u"1048575999.9 GB"}},
        // Ten times the count no longer fits 64 bits; the tenths must still be right.
        {18446744073709551615ull,
         {u"18446744073709551615", u"18,446,744,073,709,551,615", u"15.9 EB", u"18446744073709551.6 K",
          u"18446744073709.5 M", u"18446744073.7 G", u"18,014,398,509,481,984 KB", u"17592186044415.9 MB",
          u"17179869183.9 GB"}},
    };
    for (const auto& c : cases) {
        for (int style = 0; style < 9; ++style) {
            EXPECT_EQ(FormatSize(c.bytes, style), c.styles[style]) << c.bytes << " style " << style;
        }
        // Style numbers on either side of 0 to 8 must give an empty text, not a default style.
        EXPECT_EQ(FormatSize(c.bytes, 9), u"");
        EXPECT_EQ(FormatSize(c.bytes, -1), u"");
    }
}

TEST(FindBytes, AgreesWithStdSearch)
{
    // The fixed seed makes a failing round repeatable; the round number in the message is enough
    // to find it again.
    std::mt19937 rng(33149);
    for (int round = 0; round < 4000; ++round) {
        // A small alphabet makes partial matches and repeats frequent.
        const int alphabet = 1 + static_cast<int>(rng() % 4);
        std::vector<uint8_t> buffer(rng() % 64);
        // Odd rounds use the bytes 0 to 3 and even rounds 250 to 253, so zero bytes and bytes
        // above 127 are both searched. The pattern below draws from the same range, otherwise it
        // could hardly ever match.
        for (auto& b : buffer) b = static_cast<uint8_t>(rng() % alphabet + (round % 2 ? 0 : 250));
        std::vector<uint8_t> pattern;
        // About half of the non-empty buffers lend a piece of themselves as the pattern, which
        // guarantees a match. That match may lie before start, since the first occurrence counts.
        if (!buffer.empty() && rng() % 2) {
            const size_t start = rng() % buffer.size();
            // The length is at least 1 and ends inside the buffer: with 12 bytes and start 10 it
            // is 1 or 2.
            const size_t len = 1 + rng() % (buffer.size() - start);
            pattern.assign(buffer.begin() + static_cast<long>(start), buffer.begin() + static_cast<long>(start + len));
        } else {
            // This pattern may be longer than the buffer but is never empty. For an empty pattern
            // std::search reports the beginning, while FindBytes reports nothing, so the two could
            // not be compared.
            pattern.resize(1 + rng() % 6);
            for (auto& b : pattern) b = static_cast<uint8_t>(rng() % alphabet + (round % 2 ? 0 : 250));
        }
        const uint8_t* found = FindBytes(pattern.data(), pattern.size(), buffer.data(), buffer.size());
        const auto it = std::search(buffer.begin(), buffer.end(), pattern.begin(), pattern.end());
        // A miss is the end iterator for std::search but a null pointer for FindBytes. An empty
        // buffer takes the same path, as its beginning equals its end.
        const uint8_t* expected = it == buffer.end() ? nullptr : buffer.data() + (it - buffer.begin());
        ASSERT_EQ(found, expected) << "round " << round;
    }
}

TEST(FindBytes, EdgesAndEmptyArguments)
{
    const std::string buf = "abcXYabcXY";
    const auto* b = reinterpret_cast<const uint8_t*>(buf.data());
    EXPECT_EQ(FindBytes("abc", 3, buf.data(), buf.size()), b);  // at the start, first of two
    EXPECT_EQ(FindBytes("cXY", 3, buf.data(), buf.size()), b + 2);
    // The search starts at index 5 and sees only the second "abcXY"; the match at offset 1 there
    // is b + 6, as results point into the caller's buffer.
    EXPECT_EQ(FindBytes("bcXY", 4, buf.data() + 5, 5), b + 6);  // at the very end
    EXPECT_EQ(FindBytes("Y", 1, buf.data(), buf.size()), b + 4);
    EXPECT_EQ(FindBytes("abcXYabcXYz", 11, buf.data(), buf.size()), nullptr);
    // A zero length on either side, or a null pointer with a length that is not zero, means not
    // found.
    EXPECT_EQ(FindBytes("abc", 0, buf.data(), buf.size()), nullptr);
    EXPECT_EQ(FindBytes("abc", 3, buf.data(), 0), nullptr);
    EXPECT_EQ(FindBytes(nullptr, 3, buf.data(), buf.size()), nullptr);
    EXPECT_EQ(FindBytes("abc", 3, nullptr, 3), nullptr);
    // "XY" occurs at index 3 with a wrong byte after it, and at index 8 where the buffer ends, so
    // the last partial match must not be followed past the end.
    EXPECT_EQ(FindBytes("XYZ", 3, buf.data(), buf.size()), nullptr);
}

TEST(Encodings, NamesAndNumbers)
{
    // The position in this list is the code, so reordering it changes what the numbers mean.
    const std::u16string names[] = {u"auto", u"jis", u"sjis", u"ujis", u"utf-16", u"utf-16be", u"utf-8", u"utf-7"};
    for (int code = 0; code < 8; ++code) {
        EXPECT_EQ(EncodingNameFromCode(code), names[code]);
        EXPECT_EQ(EncodingCodeFromName(names[code]), code);
    }
    // Names are matched with their exact case. An unknown name gives 0, the same as "auto", so a
    // caller cannot tell the two apart by the code.
    EXPECT_EQ(EncodingCodeFromName(u"UTF-8"), 0);
    EXPECT_EQ(EncodingCodeFromName(u""), 0);
    EXPECT_EQ(EncodingNameFromCode(8), u"auto");
    EXPECT_EQ(EncodingNameFromCode(9), u"auto");
    EXPECT_EQ(EncodingNameFromCode(-1), u"auto");
}

TEST(Encodings, DecodeByName)
{
    const struct {
        std::u16string_view name;
        // The UTF-16 rows give their length explicitly because a zero byte would end a plain
        // literal early. The row "UTF-16" with a single byte shows the fallback to "auto": taken
        // as utf-16, the odd byte would be dropped and the text would be empty.
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {u"utf-16", std::string("\xE5\x65\x2C", 3), u"日"},  // the odd last byte is dropped
        {u"utf-16", std::string("\x41\x00\x00\xD8\x00\xDC", 6), u"A\U00010000"},
        {u"utf-16be", std::string("\x65\xE5\x67\x2C", 4), u"日本"},
        {u"sjis", "\x93\xFA\x96\x7B", u"日本"},
        {u"ujis", "\xC6\xFC\xCB\xDC", u"日本"},
        {u"jis", "\x1B$BF|K\\\x1B(B", u"日本"},
        {u"utf-8", "\xE6\x97\xA5\xE6\x9C\xAC", u"日本"},
        {u"utf-7", "+ZeVnLA-", u"日本"},
        {u"auto", "\xE6\x97\xA5", u"日"},
        {u"UTF-16", "a", u"a"},
        {u"sjis", "", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeTextByEncodingName(c.name, c.bytes), c.text) << c.bytes;
    }
}

TEST(Encodings, NarrowTextRoundTrips)
{
    const std::u16string name = u"書類/a b\\c\xDC93.txt";  // the escaped byte 0x93 of a CP932 name
    for (bool ansi : {true, false}) {
        const std::string narrow = ToNarrowForArchiver(name, ansi);
        // Everything is written as UTF-8 whatever the flag says, except the lone surrogate, which
        // becomes the single byte 0xDC93 - 0xDC00 = 0x93.
        EXPECT_EQ(narrow, "\xE6\x9B\xB8\xE9\xA1\x9E/a b\\c\x93.txt");
        // The byte 0x93 is no valid UTF-8 on its own and must come back as the same surrogate, or
        // the name would not survive the round trip.
        EXPECT_EQ(FromNarrowForArchiver(narrow, ansi), name);
    }
    EXPECT_EQ(ToUtf8(u"日本"), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(FromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"), u"日本");
}

TEST(RandomTexts, DrawFromTheChosenSetsOnly)
{
    // Fixes the std::rand sequence, so that texts drawn from it repeat from run to run.
    std::srand(7);
    const struct {
        bool digits, lower, upper;
        std::u16string alphabet;
    } cases[] = {
        {false, false, true, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {true, false, false, u"0123456789"},
        {false, true, false, u"abcdefghijklmnopqrstuvwxyz"},
        {true, false, true, u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {true, true, true, u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    };
    for (const auto& c : cases) {
        std::set<char16_t> seen;
        // 200 texts of 8 characters are 1600 draws, about 26 for each character of the largest set
        // of 62, so one missing by mere chance is very unlikely. Fewer rounds would weaken the
        // count check after the loop.
        for (int i = 0; i < 200; ++i) {
            const std::u16string t = RandomText(8, c.digits, c.lower, c.upper);
            ASSERT_EQ(t.size(), 8u);
            for (char16_t ch : t) {
                ASSERT_NE(c.alphabet.find(ch), std::u16string::npos) << static_cast<int>(ch);
                seen.insert(ch);
            }
        }
        EXPECT_EQ(seen.size(), c.alphabet.size());  // every character can occur
    }
    EXPECT_EQ(RandomAlnumText(12).size(), 12u);
    // With no set chosen there is nothing to draw from, so the text is empty despite the length of
    // 8. Zero and negative lengths give an empty text too.
    EXPECT_EQ(RandomText(8, false, false, false), u"");
    EXPECT_EQ(RandomText(0, true, true, true), u"");
    EXPECT_EQ(RandomText(-3, true, true, true), u"");
}

TEST(NumberTexts, NumbersAndBooleans)
{
    EXPECT_EQ(IntToText(0), u"0");
    // The lowest int is written as a subtraction because 2147483648 itself does not fit an int.
    EXPECT_EQ(IntToText(-2147483647 - 1), u"-2147483648");
    EXPECT_EQ(IntToText(1234567), u"1234567");
    EXPECT_EQ(UIntToText(4294967295u), u"4294967295");
    EXPECT_EQ(BoolToText(true), u"true");
    EXPECT_EQ(BoolToText(false), u"false");
    for (const auto* t : {u"true", u"t", u"yes"}) EXPECT_TRUE(TextToBool(t));
    // Only the exact lower-case words count as true: there is no trimming, no case folding, and
    // "1" is false.
    for (const auto* t : {u"True", u"1", u"YES", u"y", u"", u"false", u"true "}) EXPECT_FALSE(TextToBool(t));
}

TEST(ViewerSwitch, PostsTheMainFrameCommands)
{
    twk_test::CommandSink frame;
    twk::SetMainFrameWindow(frame.GetHandle());
    const UINT viewer[] = {33149, 33150, 33151, 33152, 33153, 33154};
    // Paired with viewer by position. The distance between the numbers is not constant (33149 to
    // 33005, but 33152 to 33009), so a fixed offset cannot replace the mapping.
    const WPARAM mainFrame[] = {33005, 33006, 33007, 33009, 33013, 33008};
    for (UINT cmd : viewer) EXPECT_TRUE(SwitchViewer(cmd));
    // The direct neighbours of the range, a main frame command itself and 0 are all refused.
    for (UINT cmd : {33148u, 33155u, 33005u, 0u}) EXPECT_FALSE(SwitchViewer(cmd));
    // The commands are posted, so they arrive only while messages are pumped; comparing the list
    // before that would find it incomplete.
    EXPECT_TRUE(twk_test::PumpUntil([&] { return frame.commands.size() >= 6; }, std::chrono::seconds(2)));
    EXPECT_EQ(frame.commands, std::vector<WPARAM>(std::begin(mainFrame), std::end(mainFrame)));
    // The registration is global while the sink ends with this test, so it is cleared here.
    // Without a main frame even a valid viewer command reports false.
    twk::SetMainFrameWindow(0);
    EXPECT_FALSE(SwitchViewer(33154));
}

}  // namespace
