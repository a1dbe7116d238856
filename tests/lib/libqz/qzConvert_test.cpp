/*
 * Pins down the text helpers at their edges: narrow to wide conversion and back, Base64, and the
 * list of NUL-terminated wide strings. The conversion and Base64 tests are tables whose rows go
 * one way and then back, so a row fails if either direction loses data. The rest probe limits:
 * empty input, buffers that are too small, and how the list grows and counts.
 */
#include "libqz/qzBase64.h"
#include "libqz/qzConvert.h"
#include "libqz/qzMultiWideString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace libqz;

TEST(QzConvert, EmptyInputGivesANullBuffer)
{
    EXPECT_EQ(qzAnsiToWide("").get(), nullptr);
    EXPECT_EQ(qzAnsiToWide(static_cast<const char*>(nullptr)).get(), nullptr);
    EXPECT_EQ(qzUtf8ToWide(std::string()).get(), nullptr);
    EXPECT_EQ(qzWideToUtf8(u"").get(), nullptr);
    EXPECT_EQ(qzWideToAnsi(std::u16string()).get(), nullptr);
    EXPECT_EQ(qzToStdString({}), "");
    EXPECT_EQ(qzToStdWString({}), u"");
}

TEST(QzConvert, RoundTripsSurrogatePairsAndInvalidBytes)
{
    // An invalid byte b maps to the lone unit 0xDC00 + b, so 0xFF becomes 0xDCFF. Valid UTF-8 does
    // not yield a lone low surrogate, so the way back is unambiguous.
    struct Case {
        std::string utf8;
        std::u16string wide;
    };
    const Case cases[] = {
        {"plain", u"plain"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", u"日本"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},  // a surrogate pair
        {"a\xFF"
         "b",
         u"a\xDCFF"
         "b"},                // one bad byte stays one escaped unit
        {"\xC3", u"\xDCC3"},  // a cut sequence
    };
    for (const auto& c : cases) {
        const auto wide = qzUtf8ToWide(c.utf8);
        ASSERT_NE(wide.get(), nullptr);
        EXPECT_EQ(qzToStdWString(wide), c.wide);
        EXPECT_EQ(qzToStdString(qzWideToUtf8(c.wide)), c.utf8);
        EXPECT_EQ(qzToStdString(qzWideToAnsi(qzToStdWString(qzAnsiToWide(c.utf8.c_str())))), c.utf8);
    }
}

TEST(QzBase64, EncodeTable)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"f", u"Zg=="},
        {"fo", u"Zm8="},
        {"foo", u"Zm9v"},
        {"foob", u"Zm9vYg=="},
        {"fooba", u"Zm9vYmE="},
        {"foobar", u"Zm9vYmFy"},
        {"abc", u"YWJj"},
        {"\xFF", u"/w=="},
        {std::string("\xFB\xEF\x00", 3), u"++8A"},
    };
    for (const auto& c : cases) {
        std::u16string got;
        qzBase64Encode(c.bytes.size(), got, reinterpret_cast<const uint8_t*>(c.bytes.data()));
        EXPECT_EQ(got, c.text);

        // Four spare bytes filled with 0xAA show that the returned count, not the buffer size,
        // tells how much was decoded.
        std::vector<uint8_t> back(c.bytes.size() + 4, 0xAA);
        const size_t n = qzBase64Decode(c.text, back.size(), back.data());
        EXPECT_EQ(std::string(back.begin(), back.begin() + n), c.bytes);
    }
}

TEST(QzBase64, BufferLimits)
{
    const uint8_t abc[] = {'a', 'b', 'c', 'd'};
    char16_t out[9];
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(qzBase64EncodeBuffer(3, abc, 3, out), 0u);  // needs 4
    EXPECT_EQ(qzBase64EncodeBuffer(8, abc, 0, out), 0u);
    EXPECT_EQ(qzBase64EncodeBuffer(9, abc, 4, out), 8u);
    EXPECT_EQ(std::u16string(out, 9), std::u16string(u"YWJjZA==\0", 9));  // the rest is cleared

    uint8_t bytes[4] = {9, 9, 9, 9};
    // Decoding is all or nothing: the two bytes that would fit do not count as a partial result.
    EXPECT_EQ(qzBase64Decode(u"YWJj", 2, bytes), 0u);  // a third byte would not fit
    EXPECT_EQ(qzBase64Decode(u"YWJj", 0, bytes), 0u);
    EXPECT_EQ(qzBase64Decode(u"", 4, bytes), 0u);
    // "YW" carries 12 bits: eight make 'a' and the other four are dropped.
    EXPECT_EQ(qzBase64Decode(u"YW=Jj", 4, bytes), 1u);  // "=" ends the decoding
    EXPECT_EQ(bytes[0], 'a');
    EXPECT_EQ(bytes[1], 0);                             // cleared
    EXPECT_EQ(qzBase64Decode(u"YW Jj", 4, bytes), 1u);  // so does white space
    EXPECT_EQ(qzBase64Decode(u"Y", 4, bytes), 0u);      // six bits make no byte
}

TEST(QzMultiWideString, KeepsADoubleNulTerminatedList)
{
    qzMultiWideString* made = QZ_NEW(qzMultiWideString);
    ASSERT_NE(made, nullptr);
    qzMultiWideString& list = *made;
    EXPECT_EQ(list.Data(), nullptr);
    // A null pointer succeeds without adding an entry, whereas the empty string below counts as
    // one.
    EXPECT_TRUE(list.Add(static_cast<const char16_t*>(nullptr)));
    EXPECT_EQ(list.Count(), 0u);
    for (std::u16string_view s : {u"/a/one", u"", u"/b/two/longer/path/to/grow/the/buffer"}) EXPECT_TRUE(list.Add(s));
    EXPECT_EQ(list.Count(), 3u);
    // The lengths are 6, 0 and 37, each plus its NUL, and one more NUL ends the list: 47 units.
    // Used() leaves out that last one and gives 46.
    const std::u16string expect = std::u16string(u"/a/one") + u'\0' + u'\0' + u"/b/two/longer/path/to/grow/the/buffer" +
                                  u'\0' + u'\0';
    ASSERT_GE(list.Capacity(), expect.size());
    EXPECT_EQ(std::u16string_view(list.Data(), expect.size()), expect);
    EXPECT_EQ(list.Used(), expect.size() - 1);
    EXPECT_EQ(made->Release(), 0);
}
