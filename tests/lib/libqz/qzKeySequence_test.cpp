/*
 * Tests sequences of up to four key strokes, each a key code with modifier bits, and their
 * conversion to text and back. The tables drive ToString in its short and long forms and feed the
 * short form to Parse, comparing the strokes through two small helpers. Further tests fix the
 * parser's tolerance, the limit of four strokes and the exact set of accepted key codes.
 */
#include "libqz/qzKeySequence.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using libqz::qzKeySequence;
using libqz::qzKeyStroke;

constexpr uint32_t S = qzKeySequence::kShift, C = qzKeySequence::kCtrl, M = qzKeySequence::kAlt,
                   W = qzKeySequence::kWin;

// The result of Add is not looked at, so a list longer than four would be shortened silently.
qzKeySequence Make(std::vector<qzKeyStroke> strokes)
{
    qzKeySequence seq;
    for (const auto& s : strokes) seq.Add(s.key, s.modifiers);
    return seq;
}

// Copies the first count_ strokes, so count_ must not exceed the array's length.
std::vector<qzKeyStroke> Strokes(const qzKeySequence& seq)
{
    return {seq.strokes_, seq.strokes_ + seq.count_};
}

TEST(QzKeySequence, TextsBothWays)
{
    // Shift disappears into a symbol where the key has one: key 49 with Alt and Shift is "M-!".
    // Key 48 has none here, so it keeps the prefix as "S-0". Prefixes come out with Shift before
    // Ctrl, as in "S-C-Home", whatever the order of the bits.
    const struct {
        std::vector<qzKeyStroke> strokes;
        std::u16string shortText, longText;
        bool roundTrips;
    } cases[] = {
        {{{88, C}, {70, C}}, u"C-x C-f", u"Ctrl-x Ctrl-f", true},
        {{{49, M | S}}, u"M-!", u"Alt-!", true},
        {{{36, C | S}}, u"S-C-Home", u"Shift-Ctrl-Home", true},
        {{{69, W}}, u"Win-e", u"Win-e", true},
        {{{226, S}}, u"_", u"_", true},
        {{{191, S}}, u"?", u"?", true},
        {{{48, S}}, u"S-0", u"Shift-0", true},
        {{{65, S}}, u"S-a", u"Shift-a", true},
        {{{121, 0}}, u"F10", u"F10", true},
        {{{135, M}}, u"M-F24", u"Alt-F24", true},
        {{{93, 0}, {13, 0}}, u"Apps Ret", u"Apps Ret", true},
        {{{108, 0}, {111, C}}, u"PadE C-Pad/", u"PadE Ctrl-Pad/", true},
        {{{186, 0}, {186, S}, {192, 0}, {192, S}}, u": * @ `", u": * @ `", true},
        {{{220, 0}, {220, S}, {222, 0}, {222, S}}, u"\\ | ^ ~", u"\\ | ^ ~", true},
        {{{189, C}, {187, S}}, u"C-- +", u"Ctrl-- +", true},
        {{{0, C}, {255, 0}}, u"C- ", u"Ctrl- ", false},  // codes without a name write nothing
        {{{226, 0}}, u"/", u"/", false},                 // reads back as 191
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shortText.begin(), c.shortText.end()));
        const qzKeySequence seq = Make(c.strokes);
        EXPECT_EQ(qzKeySequence::ToString(seq, true), c.shortText);
        EXPECT_EQ(qzKeySequence::ToString(seq, false), c.longText);
        // Text is parsed back in its short form, as the parser does not read the long prefixes.
        if (c.roundTrips) {
            qzKeySequence parsed;
            ASSERT_TRUE(qzKeySequence::Parse(c.shortText, parsed));
            EXPECT_EQ(Strokes(parsed), c.strokes);
        }
    }
}

TEST(QzKeySequence, ParsingEdgeCases)
{
    // The longest key name wins, so "F10" is one stroke, while "F1x" is F1 followed by x with no
    // space needed. Parsing stops at the first unreadable part and still succeeds if a stroke came
    // before it. With none, it fails and leaves the sequence empty.
    const struct {
        std::u16string text;
        bool ok;
        std::vector<qzKeyStroke> strokes;
    } cases[] = {
        {u"/", true, {{191, 0}}},
        {u"F10", true, {{121, 0}}},
        {u"F1x", true, {{112, 0}, {88, 0}}},
        {u"Apps C-a", true, {{93, 0}, {65, C}}},
        {u"C-X", false, {}},
        {u"C-x ?", true, {{88, C}, {191, S}}},
        {u"C-x Ctrl-f", true, {{88, C}}},  // long prefixes are not read
        {u"  M-S-C-Win-Del  ", true, {{46, M | S | C | W}}},
        {u"C-S-a", false, {}},  // prefixes only in their order: "S-" after "C-" is no key
        {u"C-", false, {}},
        {u"", false, {}},
        {u"Spc PageDown PageUp", true, {{32, 0}, {34, 0}, {33, 0}}},
        {u"Pad0 Pad* Pad. 9", true, {{96, 0}, {106, 0}, {110, 0}, {57, 0}}},
        {u"\u3042", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        qzKeySequence seq = Make({{1, 1}, {2, 2}});  // earlier strokes are replaced
        EXPECT_EQ(qzKeySequence::Parse(c.text, seq), c.ok);
        EXPECT_EQ(Strokes(seq), c.strokes);
    }
}

TEST(QzKeySequence, NeverMoreThanFourStrokes)
{
    qzKeySequence seq;
    // Parse reports success although "e f" is dropped.
    ASSERT_TRUE(qzKeySequence::Parse(u"a b c d e f", seq));
    EXPECT_EQ(seq.count_, 4u);
    EXPECT_EQ(qzKeySequence::ToString(seq, true), u"a b c d");
    EXPECT_FALSE(seq.Add(70, 0));
    EXPECT_EQ(seq.count_, 4u);
    // A count beyond the array (a damaged record) is clamped when written.
    seq.count_ = 9;
    EXPECT_EQ(qzKeySequence::ToString(seq, true), u"a b c d");
}

TEST(QzKeySequence, ValidKeysAreExactlyTheCapturableSet)
{
    // The gaps matter as much as the members: 108 has a name in the text table above, yet is not a
    // valid key.
    std::set<uint32_t> valid = {8, 9, 13, 19, 27, 45, 46, 226};
    // Adds both ends of the range as well.
    auto range = [&](uint32_t a, uint32_t b) { for (uint32_t k = a; k <= b; ++k) valid.insert(k); };
    range(32, 40);
    range(48, 57);
    range(65, 93);
    range(96, 107);
    range(109, 135);
    range(186, 192);
    range(219, 222);
    for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(qzKeySequence::IsValidKey(k), valid.count(k) == 1) << k;
    // The low 16 bits of this value are zero, and a code beyond the byte range must be refused,
    // not cut down.
    EXPECT_FALSE(qzKeySequence::IsValidKey(0x10000));
}

}  // namespace
