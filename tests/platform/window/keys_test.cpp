/*
 * Checks the translation between Qt key events and Windows virtual keys for a Japanese (JIS)
 * layout, in both directions. The first test turns a Qt key with its modifiers and text into a key
 * code and modifier flags. The second turns whole events into key messages, where a native scan
 * code can decide which key was struck. The last one builds events from virtual keys and reads
 * them back, so the two directions have to agree. Expected key codes and messages are written as
 * plain numbers, independent of the constants in the code under test.
 */
#include "platform/window/keys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace {

using namespace platform;

// For punctuation, Shift in the result follows the JIS layout and not the event. "=" arrives
// without Shift yet gives 189 with kKeyShift, because JIS types it as Shift and the "-" key; ":"
// arrives with Shift yet gives 186 without it, because JIS has an unshifted key for it.
TEST(VirtualKeys, QtKeysMapThroughTheTable)
{
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        uint32_t vk, vkMods;
    } cases[] = {
        {"letter", Qt::Key_X, Qt::ControlModifier, "\x18", 88, kKeyCtrl},
        {"shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", 65, kKeyShift},
        {"digit", Qt::Key_7, Qt::NoModifier, "7", 55, 0},
        {"function key", Qt::Key_F10, Qt::AltModifier, "", 121, kKeyAlt},
        {"F24", Qt::Key_F24, Qt::NoModifier, "", 135, 0},
        {"keypad digit", Qt::Key_3, Qt::KeypadModifier, "3", 99, 0},
        {"keypad slash", Qt::Key_Slash, Qt::KeypadModifier, "/", 111, 0},
        {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", 13, 0},
        {"home", Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, "", 36, kKeyCtrl | kKeyShift},
        {"backtab", Qt::Key_Backtab, Qt::ShiftModifier, "", 9, kKeyShift},
        {"meta", Qt::Key_E, Qt::MetaModifier, "e", 69, kKeyWin},
        {"menu", Qt::Key_Menu, Qt::NoModifier, "", 93, 0},
        // Punctuation goes by the character: JIS shifted characters carry Shift, others drop it.
        {"exclam", Qt::Key_Exclam, Qt::ShiftModifier | Qt::AltModifier, "!", 49, kKeyShift | kKeyAlt},
        {"colon on US (shifted there)", Qt::Key_Colon, Qt::ShiftModifier, ":", 186, 0},
        {"equal on US (unshifted there)", Qt::Key_Equal, Qt::NoModifier, "=", 189, kKeyShift},
        {"underscore", Qt::Key_Underscore, Qt::ShiftModifier, "_", 226, kKeyShift},
        {"slash", Qt::Key_Slash, Qt::NoModifier, "/", 191, 0},
        {"at", Qt::Key_At, Qt::NoModifier, "@", 192, 0},
        {"yen", Qt::Key_yen, Qt::NoModifier, "\u00A5", 220, 0},
        {"unknown", Qt::Key_VolumeUp, Qt::NoModifier, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Text alone can't identify a letter: Ctrl+X carries the control character 0x18, and 88
        // has to come from Key_X.
        const VirtualKey vk = VirtualKeyFromQt(c.key, c.mods, c.text);
        EXPECT_EQ(vk.key, c.vk);
        EXPECT_EQ(vk.modifiers, c.vkMods);
    }
    // On JIS "?" is Shift and the "/" key, so the result is 191 with Shift, and Ctrl is carried
    // over beside it.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Question, Qt::ShiftModifier | Qt::ControlModifier, "?");
    const VirtualKey vk = VirtualKeyFromEvent(event);
    EXPECT_EQ(vk.key, 191u);
    EXPECT_EQ(vk.modifiers, kKeyShift | kKeyCtrl);
}

// Messages 256 and 257 are key down and key up; 260 and 261 are their system forms, used for Alt,
// for keys struck with Alt and for F10. A scan code of 0 stands for a synthetic event and leaves
// only the Qt key and text to go by. A key without a virtual key yields message 0, which callers
// can tell from a real one.
TEST(VirtualKeys, KeyMessagesTakeJisKeysFromTheScanCodeAndFallBackToTheQtKey)
{
    const struct {
        const char* what;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers mods;
        quint32 scan;
        QString text;
        uint32_t message, vk, vkMods;
    } cases[] = {
        // The JIS "1" key with Shift types "!": the key's position decides, Shift stays.
        {"JIS Shift+1", QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, 10, "!", 256, 49, kKeyShift},
        {"JIS Shift+1 synthetic", QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, 0, "!", 256, 49, kKeyShift},
        {"Ctrl+C", QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, 54, "\x03", 256, 67, kKeyCtrl},
        {"override is a key-down", QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier, 0, "", 256, 67, kKeyCtrl},
        {"key-up", QEvent::KeyRelease, Qt::Key_C, Qt::NoModifier, 0, "c", 257, 67, 0},
        // JIS ":" key (US apostrophe position) typed with Shift gives "*" and stays 186 + Shift.
        {"JIS Shift+colon key", QEvent::KeyPress, Qt::Key_Asterisk, Qt::ShiftModifier, 48, "*", 256, 186, kKeyShift},
        {"JIS caret key", QEvent::KeyPress, Qt::Key_AsciiCircum, Qt::NoModifier, 21, "^", 256, 222, 0},
        {"JIS ro key", QEvent::KeyPress, Qt::Key_Underscore, Qt::ShiftModifier, 97, "_", 256, 226, kKeyShift},
        {"JIS yen key", QEvent::KeyPress, Qt::Key_yen, Qt::NoModifier, 132, "\u00A5", 256, 220, 0},
        {"keypad keeps its keys", QEvent::KeyPress, Qt::Key_1, Qt::KeypadModifier, 87, "1", 256, 97, 0},
        {"Alt makes a system key", QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, 41, "f", 260, 70, kKeyAlt},
        // (QKeyEvent reports a modifier key's own bit as it is after the stroke.)
        {"Alt itself", QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier, 64, "", 260, 18, kKeyAlt},
        {"Alt released", QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier, 64, "", 261, 18, 0},
        {"F10", QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier, 76, "", 260, 121, 0},
        {"no virtual key", QEvent::KeyPress, Qt::Key_VolumeUp, Qt::NoModifier, 123, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The native virtual key and native modifiers stay 0, so the result can rest only on the
        // scan code, the Qt key, the modifiers and the text.
        QKeyEvent e(c.type, c.key, c.mods, c.scan, 0, 0, c.text);
        const KeyMessage m = KeyMessageFromEvent(e);
        EXPECT_EQ(m.message, c.message);
        EXPECT_EQ(m.vk, c.vk);
        EXPECT_EQ(m.modifiers, c.vkMods);
    }
    // The key-up lParam packs several fields: the low word is the repeat count 1, scan code 38
    // (0x26) sits in bits 16 to 23, and bits 30 and 31 are set because the key was down and is now
    // going up. The cast to 32 bits keeps sign extension out of the comparison.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a");
    EXPECT_EQ(static_cast<uint32_t>(KeyMessageFromEvent(up).lParam), 0xC0260001u);
}

TEST(VirtualKeys, SynthesizedKeysReadBackAsTheirVirtualKeys)
{
    const uint32_t keys[] = {65, 67, 90, 48, 49, 57, 112, 121, 135, 13, 27, 32, 8, 9, 33, 34, 35, 36, 37, 40, 45, 46,
                             186, 187, 188, 189, 190, 191, 192, 219, 220, 221, 222, 226};
    const uint32_t mods[] = {0, kKeyShift, kKeyCtrl, kKeyCtrl | kKeyShift, kKeyAlt};
    for (uint32_t vk : keys) {
        for (uint32_t m : mods) {
            SCOPED_TRACE(testing::Message() << "vk " << vk << " mods " << m);
            for (QEvent::Type t : {QEvent::KeyPress, QEvent::ShortcutOverride, QEvent::KeyRelease}) {
                const auto e = SynthesizeKey(vk, m, t);
                // Stops the test on a null result, since the event is dereferenced next.
                ASSERT_TRUE(e);
                const KeyMessage k = KeyMessageFromEvent(*e);
                EXPECT_EQ(k.vk, vk);
                EXPECT_EQ(k.modifiers, m);
                // F10 (121) is a system key even without Alt, so with no modifiers it expects 260
                // down and 261 up. ShortcutOverride counts as down.
                const bool sys = (m & kKeyAlt) || vk == 121;
                EXPECT_EQ(k.message, t == QEvent::KeyRelease ? (sys ? 261u : 257u) : (sys ? 260u : 256u));
            }
        }
    }
}

}  // namespace
