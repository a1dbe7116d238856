#pragma once
// Rename steps: each rewrites one file name and nothing else. The batch rename dialog builds one
// step from the page of its selected node and applies it to every row's current name, on the
// preview thread and when the user executes the rename.
//
// A step never touches the file system and never fails: every input yields some name, possibly
// unchanged, possibly empty, possibly one no file system accepts ("", "..", a name with "/"): the
// caller checks the result before renaming anything. Only the numbering kinds of TwkRenameInsert
// change their own state (the counter), so one instance numbers names in the order it is applied;
// steps take no lock, and one instance belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/TwkXUnknown.h"
#include "libqz/qzObject.h"

namespace twk {

class TwkXRenameAlgo : public TwkXUnknown {
public:
    static constexpr libqz::qzGuid kId{0x7F8DD44F, 0x3822, 0x4973, {0x9F, 0xEE, 0xB6, 0xEA, 0x8C, 0x3F, 0x7F, 0x5B}};

    // Rewrites the name in place.
    virtual void Apply(std::u16string& name) = 0;

    QZ_INTERFACE_QUERY(TwkXRenameAlgo, TwkXUnknown)

protected:
    ~TwkXRenameAlgo() override = default;
};

// Where a name's extension begins (its dot), or the name's length when it has none. The extension
// starts at the last "." unless a blank (U+0020) follows that dot anywhere later, in which case the
// name has none; a name whose only dot is its first character is all extension (".profile"). A
// backslash is an ordinary character here, as in every Linux name.
size_t RenameExtensionPos(std::u16string_view name);

// Replaces in the whole name, extension included: the first match of a regular expression (a
// pattern that does not compile, or no match, leaves the name), else every plain occurrence of
// `find`, exactly or with ASCII letters folded (an empty `find` leaves the name).
class TwkRenameReplace : public libqz::qzObjectRoot<TwkRenameReplace, TwkXRenameAlgo> {
public:
    static constexpr libqz::qzGuid kId{0x20CEADA9, 0x6936, 0x4AF1, {0x8E, 0x18, 0x5F, 0x82, 0x31, 0x17, 0x35, 0x36}};

    void Apply(std::u16string& name) override;

    std::u16string find;
    std::u16string replacement;
    bool ignoreCase = false;
    bool regex = false;
};

// Kind 0: text, counter, extension. Kind 1: counter, text, extension. The counter is `number`,
// printed with at least `digits` digits (the printf precision rule: zeros after the sign, nothing
// at all for 0 with 0 digits), then `step` is added to it. Kind 2: `text` inserted into the base
// name at `number` (counted back from the end when negative, kept within the base name).
class TwkRenameInsert : public libqz::qzObjectRoot<TwkRenameInsert, TwkXRenameAlgo> {
public:
    static constexpr libqz::qzGuid kId{0x668B069C, 0xB2BC, 0x4C7B, {0xAE, 0x04, 0x86, 0xCA, 0xCE, 0xD5, 0xBF, 0x52}};

    void Apply(std::u16string& name) override;

    int32_t kind = 2;
    std::u16string text;
    int32_t number = 0;
    int32_t step = 0;
    int32_t digits = 1;
};

// The first 8 units of the base name and the first 4 of the extension (its dot and three more).
class TwkRenameConvert83 : public libqz::qzObjectRoot<TwkRenameConvert83, TwkXRenameAlgo> {
public:
    static constexpr libqz::qzGuid kId{0x3E032371, 0x88EE, 0x4FDE, {0xA3, 0x28, 0xD3, 0x0B, 0x26, 0xA1, 0x59, 0x1F}};

    void Apply(std::u16string& name) override;
};

// The name rebuilt from `format`: "$F" the whole name, "$X" the base name, "$E" the extension,
// "$$" one "$"; a "$" before anything else is dropped alone. The result is never cut.
class TwkRenameConvertFormat : public libqz::qzObjectRoot<TwkRenameConvertFormat, TwkXRenameAlgo> {
public:
    static constexpr libqz::qzGuid kId{0x43FE30AE, 0x27E5, 0x43E6, {0x97, 0x0B, 0x20, 0xDC, 0x6A, 0x81, 0x9A, 0x8F}};

    void Apply(std::u16string& name) override;

    std::u16string format;
};

// Kinds 0-2 remove characters of the base name only (from the start, before the end, at a
// position); 3 trims ASCII and ideographic blanks from the whole name; 4-9 remove the first
// bracketed run (digits or any text, in square, round, corner or lenticular brackets).
// Negative positions and counts never reach into the extension: a negative count removes nothing,
// a negative position counts as 0.
class TwkRenameRemove : public libqz::qzObjectRoot<TwkRenameRemove, TwkXRenameAlgo> {
public:
    static constexpr libqz::qzGuid kId{0xA090B4FB, 0x1CD9, 0x4669, {0xA5, 0x99, 0xD1, 0x96, 0xCB, 0x6D, 0xDF, 0x0A}};

    void Apply(std::u16string& name) override;

    int32_t kind = 0;
    int32_t position = 0;
    int32_t count = 0;
};

}  // namespace twk
