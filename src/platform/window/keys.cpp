/*
 * Translates between Qt key events and numeric virtual keys in both directions, using constant
 * tables and no changing state. For an incoming event, KeyMessageFromEvent asks
 * VirtualKeyFromEvent, which tries the key's position first and falls back to VirtualKeyFromQt for
 * the Qt key and text; the result is then packed into a message number and lParam. SynthesizeKey
 * goes the other way and searches kNamed and kScanKeys by virtual key, so a change to either table
 * affects both directions.
 */
#include "platform/window/keys.h"

#include <QKeyEvent>

namespace platform {

namespace {

struct Named {
    int qt;
    uint32_t vk;
};

// Codes 9 and 13 occur twice, so the search by virtual key in SynthesizeKey skips Backtab and
// Enter and settles on Tab and Return.
constexpr Named kNamed[] = {
    {Qt::Key_Backspace, 8},
    {Qt::Key_Tab, 9},
    {Qt::Key_Backtab, 9},
    {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},
    {Qt::Key_Pause, 19},
    {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},
    {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},
    {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},
    {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},
    {Qt::Key_Super_L, 91},
    {Qt::Key_Super_R, 92},
    {Qt::Key_Menu, 93},
    {Qt::Key_Shift, 16},
    {Qt::Key_Control, 17},
    {Qt::Key_Alt, 18},
};

struct Punct {
    char16_t ch;
    uint32_t vk;
    bool shift;
};

// Each character occurs once, but a key may have several rows: backslash and the yen sign both
// give 220.
constexpr Punct kPunct[] = {
    // clang-format off
    {u':', 186, false}, {u';', 187, false}, {u',', 188, false}, {u'-', 189, false}, {u'.', 190, false},
    {u'/', 191, false}, {u'@', 192, false}, {u'[', 219, false}, {u'\\', 220, false}, {u']', 221, false},
    {u'^', 222, false}, {u'!', 49, true},   {u'"', 50, true},   {u'#', 51, true},   {u'$', 52, true},
    {u'%', 53, true},   {u'&', 54, true},   {u'\'', 55, true},  {u'(', 56, true},   {u')', 57, true},
    {u'*', 186, true},  {u'+', 187, true},  {u'<', 188, true},  {u'=', 189, true},  {u'>', 190, true},
    {u'?', 191, true},  {u'`', 192, true},  {u'{', 219, true},  {u'|', 220, true},  {u'}', 221, true},
    {u'~', 222, true},  {u'_', 226, true},  {u'\u00A5', 220, false},  // yen sign on the JIS backslash key
};
// clang-format on

// X key codes (evdev code + 8) of the digit row and the JIS punctuation keys.
struct ScanKey {
    uint32_t scan;
    uint32_t vk;
};

constexpr ScanKey kScanKeys[] = {
    {10, 49},
    {11, 50},
    {12, 51},
    {13, 52},
    {14, 53},
    {15, 54},
    {16, 55},
    {17, 56},
    {18, 57},
    {19, 48},
    {20, 189},
    {21, 222},
    {132, 220},
    {34, 192},
    {35, 219},
    {47, 187},
    {48, 186},
    {51, 221},
    {59, 188},
    {60, 190},
    {61, 191},
    {97, 226},
};

// What the JIS layout types on the punctuation and digit keys: unshifted, shifted (0: nothing).
struct JisChars {
    uint32_t vk;
    char16_t plain;
    char16_t shifted;
};

constexpr JisChars kJisChars[] = {
    {49, u'1', u'!'},
    {50, u'2', u'"'},
    {51, u'3', u'#'},
    {52, u'4', u'$'},
    {53, u'5', u'%'},
    {54, u'6', u'&'},
    {55, u'7', u'\''},
    {56, u'8', u'('},
    {57, u'9', u')'},
    {48, u'0', 0},
    {186, u':', u'*'},
    {187, u';', u'+'},
    {188, u',', u'<'},
    {189, u'-', u'='},
    {190, u'.', u'>'},
    {191, u'/', u'?'},
    {192, u'@', u'`'},
    {219, u'[', u'{'},
    {220, u'\\', u'|'},
    {221, u']', u'}'},
    {222, u'^', u'~'},
    {226, u'\\', u'_'},
};

// An answer of 0 sends the caller on to the general tables, as for keypad Enter (13) or Left (37).
uint32_t KeypadKey(int qtKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 96 + static_cast<uint32_t>(qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period: return 110;
    case Qt::Key_Slash: return 111;
    default: return 0;
    }
}

}  // namespace

VirtualKey VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    VirtualKey out;
    if (modifiers & Qt::ShiftModifier) out.modifiers |= kKeyShift;
    if (modifiers & Qt::ControlModifier) out.modifiers |= kKeyCtrl;
    if (modifiers & Qt::AltModifier) out.modifiers |= kKeyAlt;
    if (modifiers & Qt::MetaModifier) out.modifiers |= kKeyWin;
    // Backtab shares code 9 with Tab, so the Shift bit is what tells them apart.
    if (qtKey == Qt::Key_Backtab) out.modifiers |= kKeyShift;

    // This must come before the digit range below: keypad 5 gives 96 + 5 = 101, the main row's 5
    // gives 48 + 5 = 53.
    if (modifiers & Qt::KeypadModifier) {
        if (uint32_t vk = KeypadKey(qtKey)) {
            out.key = vk;
            return out;
        }
    }
    for (const Named& n : kNamed) {
        if (n.qt == qtKey) {
            out.key = n.vk;
            return out;
        }
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        out.key = 65 + static_cast<uint32_t>(qtKey - Qt::Key_A);
        return out;
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        out.key = 48 + static_cast<uint32_t>(qtKey - Qt::Key_0);
        return out;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        out.key = 112 + static_cast<uint32_t>(qtKey - Qt::Key_F1);
        return out;
    }
    // Punctuation: the typed character decides (with Ctrl held the text is a control code, so the
    // Qt key, which names the character, is asked first).
    char16_t ch = 0;
    // Qt key values in this range equal their ASCII characters. Space, letters and digits have
    // already returned above, which leaves punctuation.
    if (qtKey > 0x20 && qtKey < 0x7F) ch = static_cast<char16_t>(qtKey);
    else if (qtKey == Qt::Key_yen) ch = u'\u00A5';
    else if (text.size() == 1) ch = text[0].unicode();
    for (const Punct& p : kPunct) {
        if (p.ch == ch) {
            out.key = p.vk;
            // The table's Shift replaces the event's: @ typed as Shift+2 on a US layout becomes
            // 192 with Shift cleared, because the JIS key gives it unshifted.
            out.modifiers = p.shift ? (out.modifiers | kKeyShift) : (out.modifiers & ~kKeyShift);
            return out;
        }
    }
    // The modifiers stay filled in even without a key; VirtualKeyFromEvent relies on that.
    out.key = 0;
    return out;
}

VirtualKey VirtualKeyFromEvent(const QKeyEvent& event)
{
    if (!(event.modifiers() & Qt::KeypadModifier)) {
        if (const uint32_t vk = VirtualKeyFromScanCode(event.nativeScanCode())) {
            // Key_unknown matches no table, so this call only translates the modifiers and leaves
            // Shift as the event had it.
            VirtualKey out = VirtualKeyFromQt(Qt::Key_unknown, event.modifiers());
            out.key = vk;
            return out;
        }
    }
    return VirtualKeyFromQt(event.key(), event.modifiers(), event.text());
}

uint32_t VirtualKeyFromScanCode(uint32_t scanCode)
{
    if (scanCode == 0) return 0;
    for (const ScanKey& k : kScanKeys) {
        if (k.scan == scanCode) return k.vk;
    }
    return 0;
}

KeyMessage KeyMessageFromEvent(const QKeyEvent& event)
{
    KeyMessage out;
    const VirtualKey key = VirtualKeyFromEvent(event);
    if (key.key == 0) return out;
    out.vk = key.key;
    out.modifiers = key.modifiers;
    // Key 18 is tested by itself so that Alt counts as a system key even when the event's
    // modifiers lack the Alt bit.
    const bool sys = (key.modifiers & kKeyAlt) != 0 || key.key == 18 || key.key == 121 /* F10 */;
    const bool up = event.type() == QEvent::KeyRelease;
    out.message = up ? (sys ? 261u : 257u) : (sys ? 260u : 256u);
    uint32_t bits = 1u | ((event.nativeScanCode() & 0xFFu) << 16);
    // A release sets bit 30 as well as an auto-repeat, since the key was down before it.
    if (event.isAutoRepeat() || up) bits |= 1u << 30;
    if (up) bits |= 1u << 31;
    // The step through int32_t extends bit 31 into the upper half of a 64-bit lParam, so a release
    // gives a negative value. Releasing X key code 10 gives 0xC00A0001 before the extension.
    out.lParam = static_cast<intptr_t>(static_cast<int32_t>(bits));
    return out;
}

std::unique_ptr<QKeyEvent> SynthesizeKey(uint32_t vk, uint32_t modifiers, int type)
{
    Qt::KeyboardModifiers qtMods;
    if (modifiers & kKeyShift) qtMods |= Qt::ShiftModifier;
    if (modifiers & kKeyCtrl) qtMods |= Qt::ControlModifier;
    if (modifiers & kKeyAlt) qtMods |= Qt::AltModifier;
    if (modifiers & kKeyWin) qtMods |= Qt::MetaModifier;
    const bool shift = (modifiers & kKeyShift) != 0;

    int qtKey = Qt::Key_unknown;
    QString text;
    uint32_t scan = 0;
    if (vk >= 65 && vk <= 90) {
        qtKey = Qt::Key_A + static_cast<int>(vk - 65);
        const char16_t upper = static_cast<char16_t>(u'A' + (vk - 65));
        // Ctrl wins over Shift here: C with Ctrl gives 67 - 64 = 3, with or without Shift.
        if (modifiers & kKeyCtrl) text = QChar(static_cast<char16_t>(vk - 64));  // control code
        else text = QChar(shift ? upper : static_cast<char16_t>(upper + 32));
    } else if (vk >= 112 && vk <= 135) {
        qtKey = Qt::Key_F1 + static_cast<int>(vk - 112);
    } else {
        for (const JisChars& j : kJisChars) {
            if (j.vk != vk) continue;
            const char16_t ch = shift && j.shifted ? j.shifted : j.plain;
            // A shifted digit takes its character as the Qt key: 49 with Shift becomes the
            // exclamation mark. Key 48 has no shifted character, so it stays Key_0 under Shift.
            qtKey = (vk >= 48 && vk <= 57 && !(shift && j.shifted)) ? Qt::Key_0 + static_cast<int>(vk - 48)
                                                                    : static_cast<int>(ch);
            if (ch == u'\\' && vk == 220) qtKey = Qt::Key_yen;
            text = QChar(ch);
            // The X key code lets VirtualKeyFromEvent find the same key again. Key 226 needs it:
            // its unshifted backslash would otherwise read back as 220.
            for (const ScanKey& k : kScanKeys) {
                if (k.vk == vk) scan = k.scan;
            }
            break;
        }
        if (qtKey == Qt::Key_unknown) {
            for (const Named& n : kNamed) {
                if (n.vk == vk && n.qt != Qt::Key_Backtab && n.qt != Qt::Key_Enter) {
                    qtKey = n.qt;
                    break;
                }
            }
            if (vk == 13) text = QStringLiteral("\r");
            else if (vk == 32) text = QStringLiteral(" ");
            else if (vk == 27) text = QChar(27);
        }
    }
    // A virtual key found in no table arrives here with Key_unknown, no text and scan code 0.
    return std::make_unique<QKeyEvent>(static_cast<QEvent::Type>(type), qtKey, qtMods, scan, vk, 0, text);
}

}  // namespace platform
