#pragma once
// Qt key events as the program's virtual-key codes and modifier bits.
//
// Letters 65-90, digits 48-57, F1-F24 112-135, keypad keys 96-111, named keys by table. Punctuation
// goes by the character typed, through the JIS keyboard's table: an unshifted character gives its
// key, a shifted one its key plus Shift (whatever Shift state the event had), so "=" typed on a US
// keyboard is stored as JIS Shift+"-" (189) and reads back as "=".

#include <cstdint>

#include <QString>
#include <Qt>

class QKeyEvent;

namespace platform {

inline constexpr uint32_t kKeyShift = 0x4;
inline constexpr uint32_t kKeyCtrl = 0x8;
inline constexpr uint32_t kKeyAlt = 0x100;
inline constexpr uint32_t kKeyWin = 0x200;

struct VirtualKey {
    uint32_t key = 0;        // 0: no virtual key for this event
    uint32_t modifiers = 0;  // kKeyShift | kKeyCtrl | kKeyAlt | kKeyWin
};

VirtualKey VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text = {});
VirtualKey VirtualKeyFromEvent(const QKeyEvent& event);

}  // namespace platform
