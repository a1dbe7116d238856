#include "ui/controls/TwkKeyEquivalentEdit.h"

#include "platform/window/keys.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace twk {

namespace {

constexpr uint32_t kVkEscape = 27;
constexpr uint32_t kVkLeftWin = 91;
constexpr uint32_t kVkRightWin = 92;

}  // namespace

TwkKeyEquivalentEdit::TwkKeyEquivalentEdit(QWidget* parent) : QLineEdit(parent)
{
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Neither a paste nor a dropped text enters a chord.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
}

void TwkKeyEquivalentEdit::SetChord(const libqz::qzKeySequence& chord)
{
    chord_.Clear();
    if (chord.count_ > 0) chord_.Add(chord.strokes_[0].key, chord.strokes_[0].modifiers);
    UpdateText();
}

void TwkKeyEquivalentEdit::UpdateText()
{
    const std::u16string text = chord_.count_ ? libqz::qzKeySequence::ToString(chord_, false) : std::u16string();
    selectAll();
    insert(QString::fromStdU16String(text));
}

void TwkKeyEquivalentEdit::OnKey(uint32_t virtualKey, uint32_t modifiers)
{
    if (virtualKey == kVkEscape) {
        chord_.Clear();
        UpdateText();
        modified_ = true;
        return;
    }
    if (virtualKey == kVkLeftWin || virtualKey == kVkRightWin) return;
    if (chord_.count_ > 0) return;
    constexpr uint32_t kHeld = platform::kKeyCtrl | platform::kKeyShift | platform::kKeyAlt | platform::kKeyWin;
    chord_.Add(virtualKey, modifiers & kHeld);
    UpdateText();
    modified_ = true;
}

bool TwkKeyEquivalentEdit::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Every key is the edit's: no window shortcut fires while it has the focus.
        event->accept();
        return true;
    case QEvent::KeyPress:
        // Tab and Backtab too, which QWidget would turn into a focus move first.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    default:
        return QLineEdit::event(event);
    }
}

void TwkKeyEquivalentEdit::keyPressEvent(QKeyEvent* event)
{
    // Characters never reach the text: the key is all that counts.
    event->accept();
    const platform::VirtualKey vk = platform::VirtualKeyFromEvent(*event);
    if (vk.key == 0 || !libqz::qzKeySequence::IsValidKey(vk.key)) return;
    OnKey(vk.key, vk.modifiers);
}

void TwkKeyEquivalentEdit::inputMethodEvent(QInputMethodEvent* event) { event->accept(); }

}  // namespace twk
