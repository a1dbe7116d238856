#pragma once
// An edit that captures one key chord and shows it in the key texts' long form ("Ctrl-Shift-F5"
// style prefixes "Alt-", "Shift-", "Ctrl-", "Win-"). Typing enters no characters; every key, Tab,
// Enter and Escape included, is the edit's while it has the focus, so no dialog button or window
// shortcut takes it. Escape clears the chord; a Windows key alone, a modifier alone and a second
// key while a chord is held change nothing. The owner reads the chord and the modified flag.

#include "libqz/qzKeySequence.h"

#include <QLineEdit>

#include <cstdint>

namespace twk {

class TwkKeyEquivalentEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TwkKeyEquivalentEdit(QWidget* parent = nullptr);

    const libqz::qzKeySequence& Chord() const { return chord_; }
    // Takes the owner's chord (its first stroke) without setting the modified flag.
    void SetChord(const libqz::qzKeySequence& chord);
    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    // Replaces the whole text with the chord's long text.
    void UpdateText();
    // A key-down of a valid virtual key with the modifier bits held at that moment.
    void OnKey(uint32_t virtualKey, uint32_t modifiers);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    libqz::qzKeySequence chord_;
    bool modified_ = false;
};

}  // namespace twk
