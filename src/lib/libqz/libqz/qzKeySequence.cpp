/*
 * Turns key strokes into text and text back into strokes through the same constant tables, so a
 * change to a table alters both directions. ToString writes the modifier prefixes and then the
 * name that ShiftedChar or KeyText finds for the key. Parse strips the prefixes, lets ReadKey
 * match the start of what remains and passes the result to Add. Where a character itself implies
 * Shift, the writer drops the modifier and the reader sets it again.
 */
#include "libqz/qzKeySequence.h"

#include <array>

namespace libqz {

namespace {

// No name is the start of another one in its table, so the first match is the right one. A new
// name that begins with an existing one has to stand before it.
struct KeyName {
    uint32_t key;
    std::u16string_view name;
};

// Named keys in the order the parser tries them.
constexpr KeyName kNamed[] = {
    {35, u"End"},
    {36, u"Home"},
    {8, u"Bs"},
    {13, u"Ret"},
    {9, u"Tab"},
    {19, u"Pause"},
    {27, u"Esc"},
    {32, u"Spc"},
    {33, u"PageUp"},
    {34, u"PageDown"},
    {37, u"Left"},
    {38, u"Up"},
    {39, u"Right"},
    {40, u"Down"},
    {45, u"Ins"},
    {46, u"Del"},
    {91, u"LWin"},
    {92, u"RWin"},
    {93, u"Apps"},
};

constexpr KeyName kPad[] = {
    {96, u"Pad0"},
    {97, u"Pad1"},
    {98, u"Pad2"},
    {99, u"Pad3"},
    {100, u"Pad4"},
    {101, u"Pad5"},
    {102, u"Pad6"},
    {103, u"Pad7"},
    {104, u"Pad8"},
    {105, u"Pad9"},
    {106, u"Pad*"},
    {107, u"Pad+"},
    {108, u"PadE"},
    {109, u"Pad-"},
    {110, u"Pad."},
    {111, u"Pad/"},
};

struct KeyChar {
    uint32_t key;
    char16_t ch;
};

// Unshifted punctuation; 226 is written "/" but "/" always reads back as 191.
constexpr KeyChar kPunct[] = {
    {186, u':'},
    {187, u';'},
    {188, u','},
    {189, u'-'},
    {190, u'.'},
    {191, u'/'},
    {192, u'@'},
    {219, u'['},
    {220, u'\\'},
    {221, u']'},
    {222, u'^'},
    {226, u'/'},
};

// Characters typed with Shift held. None of them is also in kPunct, so a character read back tells
// whether Shift belongs to it. Key 48 has no entry, so with Shift it is written "S-0".
constexpr KeyChar kShifted[] = {
    {49, u'!'},
    {50, u'"'},
    {51, u'#'},
    {52, u'$'},
    {53, u'%'},
    {54, u'&'},
    {55, u'\''},
    {56, u'('},
    {57, u')'},
    {186, u'*'},
    {187, u'+'},
    {188, u'<'},
    {189, u'='},
    {190, u'>'},
    {191, u'?'},
    {192, u'`'},
    {219, u'{'},
    {220, u'|'},
    {221, u'}'},
    {222, u'~'},
    {226, u'_'},
};

struct Prefix {
    uint32_t bit;
    std::u16string_view shortText;
    std::u16string_view longText;
};

// The order is part of the text form: ToString writes the prefixes in it, and Parse tries each one
// once in it. "M-C-x" is read, whereas in "C-M-x" the "M-" is left over and ReadKey finds no key
// there.
constexpr Prefix kPrefixes[] = {
    {qzKeySequence::kAlt, u"M-", u"Alt-"},
    {qzKeySequence::kShift, u"S-", u"Shift-"},
    {qzKeySequence::kCtrl, u"C-", u"Ctrl-"},
    {qzKeySequence::kWin, u"Win-", u"Win-"},
};

char16_t ShiftedChar(uint32_t key)
{
    for (const KeyChar& k : kShifted)
        if (k.key == key) return k.ch;
    return 0;
}

// Gives an empty text for a key outside the tables and ranges, so ToString then writes just the
// prefixes.
std::u16string KeyText(uint32_t key)
{
    for (const KeyName& k : kNamed)
        if (k.key == key) return std::u16string(k.name);
    for (const KeyName& k : kPad)
        if (k.key == key) return std::u16string(k.name);
    for (const KeyChar& k : kPunct)
        if (k.key == key) return std::u16string(1, k.ch);
    if (key >= 48 && key <= 57) return std::u16string(1, static_cast<char16_t>(key));
    if (key >= 65 && key <= 90) return std::u16string(1, static_cast<char16_t>(key + 32));
    if (key >= 112 && key <= 135) {
        std::u16string f = u"F";
        // Key 123 gives n = 12, written as "F", 12 / 10 = 1 and 12 % 10 = 2; key 112 gives n = 1
        // and skips the tens digit.
        const uint32_t n = key - 111;
        if (n >= 10) f.push_back(static_cast<char16_t>(u'0' + n / 10));
        f.push_back(static_cast<char16_t>(u'0' + n % 10));
        return f;
    }
    return {};
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Reads one key at the start of text; returns the length read (0: none).
size_t ReadKey(std::u16string_view text, uint32_t& key, uint32_t& modifiers)
{
    for (const KeyName& k : kNamed)
        if (StartsWith(text, k.name)) return key = k.key, k.name.size();
    // "F1".."F24": the longest name wins, so "F12" is one key, not F1 and a 2.
    if (text.size() >= 2 && text[0] == u'F' && text[1] >= u'1' && text[1] <= u'9') {
        uint32_t n = text[1] - u'0';
        size_t len = 2;
        // "F25" would make 25, above the limit of 24, so it is taken as F2 and the 5 is left to be
        // read as the next stroke.
        if (text.size() >= 3 && text[2] >= u'0' && text[2] <= u'9' && n * 10 + (text[2] - u'0') <= 24) {
            n = n * 10 + (text[2] - u'0');
            len = 3;
        }
        return key = 111 + n, len;
    }
    for (const KeyName& k : kPad)
        if (StartsWith(text, k.name)) return key = k.key, k.name.size();
    if (text.empty()) return 0;
    const char16_t c = text[0];
    for (const KeyChar& k : kShifted)
        if (k.ch == c) return key = k.key, modifiers |= qzKeySequence::kShift, 1;
    for (const KeyChar& k : kPunct)
        if (k.ch == c) return key = k.key, 1;  // the first entry of "/" is 191
    if (c >= u'0' && c <= u'9') return key = c, 1;
    if (c >= u'a' && c <= u'z') return key = c - 32, 1;
    return 0;
}

}  // namespace

bool qzKeySequence::Add(uint32_t key, uint32_t modifiers)
{
    if (count_ >= kMaxStrokes) return false;
    strokes_[count_++] = {key, modifiers};
    return true;
}

void qzKeySequence::Clear()
{
    for (auto& s : strokes_) s = {};
    count_ = 0;
}

std::u16string qzKeySequence::ToString(const qzKeySequence& sequence, bool shortForm)
{
    std::u16string out;
    // count_ is a public field, so it is bounded again here before it limits the index into
    // strokes_.
    const uint32_t count = sequence.count_ < kMaxStrokes ? sequence.count_ : kMaxStrokes;
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) out.push_back(u' ');
        uint32_t modifiers = sequence.strokes_[i].modifiers;
        const uint32_t key = sequence.strokes_[i].key;
        // Alt and Shift with key 49 become "M-!": the character stands for Shift, so only the Alt
        // prefix remains to be written.
        const char16_t shifted = (modifiers & kShift) ? ShiftedChar(key) : 0;
        if (shifted) modifiers &= ~kShift;
        for (const Prefix& p : kPrefixes)
            if (modifiers & p.bit) out += shortForm ? p.shortText : p.longText;
        if (shifted) out.push_back(shifted);
        else out += KeyText(key);
    }
    return out;
}

bool qzKeySequence::Parse(std::u16string_view text, qzKeySequence& sequence)
{
    sequence.Clear();
    size_t pos = 0;
    while (pos < text.size() && sequence.count_ < kMaxStrokes) {
        while (pos < text.size() && text[pos] == u' ') ++pos;
        if (pos == text.size()) break;
        uint32_t modifiers = 0;
        for (const Prefix& p : kPrefixes) {
            if (StartsWith(text.substr(pos), p.shortText)) {
                modifiers |= p.bit;
                pos += p.shortText.size();
            }
        }
        uint32_t key = 0;
        const size_t len = ReadKey(text.substr(pos), key, modifiers);
        // Unreadable text ends the parse but keeps the strokes before it: "C-x Q" yields C-x and
        // returns true, as a capital Q names no key.
        if (len == 0) break;
        pos += len;
        sequence.Add(key, modifiers);
    }
    return sequence.count_ > 0;
}

bool qzKeySequence::IsValidKey(uint32_t k)
{
    // Neither Add nor Parse calls this, so a caller that needs the check makes it itself. Key 108
    // is outside the ranges although kPad names it.
    return k == 8 || k == 9 || k == 13 || k == 19 || k == 27 || (k >= 32 && k <= 40) || k == 45 || k == 46 ||
           (k >= 48 && k <= 57) || (k >= 65 && k <= 93) || (k >= 96 && k <= 107) || (k >= 109 && k <= 135) ||
           (k >= 186 && k <= 192) || (k >= 219 && k <= 222) || k == 226;
}

}  // namespace libqz
