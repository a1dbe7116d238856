#pragma once
// Key sequences of up to four strokes (virtual-key code + modifier bits) and their texts.
//
// Short form: "C-x C-f", "M-!", "S-C-Home", "Win-e"; long form: "Ctrl-x Ctrl-f". A shifted digit or
// punctuation key of the JIS keyboard is written as the character it types, and Shift is then not
// written. Parsing reads the short form only. A text with more than four strokes keeps the first
// four: nothing beyond the fixed stroke array is ever written.

#include <cstdint>
#include <string>
#include <string_view>

namespace libqz {

struct qzKeyStroke {
    uint32_t key = 0;        // virtual-key code
    uint32_t modifiers = 0;  // qzKeySequence::kShift | kCtrl | kAlt | kWin
    friend bool operator==(const qzKeyStroke&, const qzKeyStroke&) = default;
};

class qzKeySequence {
public:
    static constexpr uint32_t kShift = 0x4;
    static constexpr uint32_t kCtrl = 0x8;
    static constexpr uint32_t kAlt = 0x100;
    static constexpr uint32_t kWin = 0x200;
    static constexpr uint32_t kMaxStrokes = 4;

    qzKeyStroke strokes_[kMaxStrokes] = {};
    std::u16string text_;
    uint32_t count_ = 0;

    // Appends a stroke; false (nothing written) when four are held.
    bool Add(uint32_t key, uint32_t modifiers);
    void Clear();

    static std::u16string ToString(const qzKeySequence& sequence, bool shortForm);
    // Replaces the strokes with those read from text; true when at least one was read.
    static bool Parse(std::u16string_view text, qzKeySequence& sequence);
    static bool IsValidKey(uint32_t virtualKey);
};

}  // namespace libqz
