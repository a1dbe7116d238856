#pragma once
// Qt key events as the program's virtual-key codes and modifier bits.
//
// Letters 65-90, digits 48-57, F1-F24 112-135, keypad keys 96-111, named keys by table. Punctuation
// goes by the character typed, through the JIS keyboard's table: an unshifted character gives its
// key, a shifted one its key plus Shift (whatever Shift state the event had), so "=" typed on a US
// keyboard is stored as JIS Shift+"-" (189) and reads back as "=".
//
// Events from a real keyboard carry the X key code (nativeScanCode): the digit row and the JIS
// punctuation keys are then taken from the key's position, so Shift+1 is VK 49 with Shift whatever
// character the layout makes of it. Synthetic events (scan code 0) go by the Qt key and text.

#include <cstdint>
#include <memory>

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
// The virtual key of a JIS keyboard key by its X key code, 0 for keys outside the table.
uint32_t VirtualKeyFromScanCode(uint32_t scanCode);

// A key event as a key message: 256/257, or 260/261 with Alt held or for F10 and Alt itself.
// lParam: repeat count 1, the scan code's low byte in bits 16-23, bit 30 on auto-repeat, bit 31
// on release.
struct KeyMessage {
    uint32_t message = 0;  // 0: the event carries no virtual key
    uint32_t vk = 0;
    uint32_t modifiers = 0;  // kKeyShift | kKeyCtrl | kKeyAlt | kKeyWin
    intptr_t lParam = 0;
};
// KeyPress and ShortcutOverride are key-downs, KeyRelease key-ups.
KeyMessage KeyMessageFromEvent(const QKeyEvent& event);

// A key event for a virtual key with the Qt key, text and X key code a JIS keyboard would give
// (type KeyPress, KeyRelease or ShortcutOverride); for tests and input replay.
std::unique_ptr<QKeyEvent> SynthesizeKey(uint32_t vk, uint32_t modifiers, int type /* QEvent::Type */);

}  // namespace platform
