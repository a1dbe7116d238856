#include "platform/window/keys.h"

#include <QKeyEvent>

namespace platform {

namespace {

struct Named {
    int qt;
    uint32_t vk;
};

constexpr Named kNamed[] = {
    {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},       {Qt::Key_Backtab, 9},   {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},    {Qt::Key_Pause, 19},    {Qt::Key_Escape, 27},   {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},      {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},     {Qt::Key_Up, 38},       {Qt::Key_Right, 39},    {Qt::Key_Down, 40},
    {Qt::Key_Insert, 45},   {Qt::Key_Delete, 46},   {Qt::Key_Super_L, 91},  {Qt::Key_Super_R, 92},
    {Qt::Key_Menu, 93},     {Qt::Key_Shift, 16},    {Qt::Key_Control, 17},  {Qt::Key_Alt, 18},
};

struct Punct {
    char16_t ch;
    uint32_t vk;
    bool shift;
};

constexpr Punct kPunct[] = {
    {u':', 186, false}, {u';', 187, false}, {u',', 188, false}, {u'-', 189, false}, {u'.', 190, false},
    {u'/', 191, false}, {u'@', 192, false}, {u'[', 219, false}, {u'\\', 220, false}, {u']', 221, false},
    {u'^', 222, false}, {u'!', 49, true},   {u'"', 50, true},   {u'#', 51, true},   {u'$', 52, true},
    {u'%', 53, true},   {u'&', 54, true},   {u'\'', 55, true},  {u'(', 56, true},   {u')', 57, true},
    {u'*', 186, true},  {u'+', 187, true},  {u'<', 188, true},  {u'=', 189, true},  {u'>', 190, true},
    {u'?', 191, true},  {u'`', 192, true},  {u'{', 219, true},  {u'|', 220, true},  {u'}', 221, true},
    {u'~', 222, true},  {u'_', 226, true},  {u'\u00A5', 220, false},  // yen sign on the JIS backslash key
};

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
    if (qtKey == Qt::Key_Backtab) out.modifiers |= kKeyShift;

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
    if (qtKey > 0x20 && qtKey < 0x7F) ch = static_cast<char16_t>(qtKey);
    else if (qtKey == Qt::Key_yen) ch = u'\u00A5';
    else if (text.size() == 1) ch = text[0].unicode();
    for (const Punct& p : kPunct) {
        if (p.ch == ch) {
            out.key = p.vk;
            out.modifiers = p.shift ? (out.modifiers | kKeyShift) : (out.modifiers & ~kKeyShift);
            return out;
        }
    }
    out.key = 0;
    return out;
}

VirtualKey VirtualKeyFromEvent(const QKeyEvent& event)
{
    return VirtualKeyFromQt(event.key(), event.modifiers(), event.text());
}

}  // namespace platform
