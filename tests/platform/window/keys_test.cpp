#include "platform/window/keys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace {

using namespace platform;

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
        const VirtualKey vk = VirtualKeyFromQt(c.key, c.mods, c.text);
        EXPECT_EQ(vk.key, c.vk);
        EXPECT_EQ(vk.modifiers, c.vkMods);
    }
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Question, Qt::ShiftModifier | Qt::ControlModifier, "?");
    const VirtualKey vk = VirtualKeyFromEvent(event);
    EXPECT_EQ(vk.key, 191u);
    EXPECT_EQ(vk.modifiers, kKeyShift | kKeyCtrl);
}

}  // namespace
