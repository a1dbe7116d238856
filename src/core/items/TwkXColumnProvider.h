#pragma once
// The face of a column provider: it turns an item's information value into the text of a column
// and orders two values of one column for sorting. Each provider owns a fixed list of columns, each
// bound to one information name (its key).
//
// Compare is a strict weak order for every pair of values of any kinds, so sorts over it are
// sound: empty values come after all others, values of kinds that cannot be compared are ordered by
// kind (numbers, narrow texts, wide texts, booleans, blobs), and each provider orders comparable
// values by its column's rule. Providers hold no state and are called on every thread.

#include <cstdint>
#include <string>

#include "libqz/qzValue.h"
#include "core/base/TwkXUnknown.h"

namespace twk {

class TwkXItem;

inline constexpr int32_t kColumnAlignLeft = 0;
inline constexpr int32_t kColumnAlignRight = 1;
inline constexpr int32_t kColumnAlignCenter = 2;

// One column; the texts are static tables of the program, never owned by the info.
struct TwkColumnInfo {
    const char16_t* key = nullptr;    // the information name shown in the column
    const char16_t* title = nullptr;  // the heading
    int32_t align = kColumnAlignLeft;
    int32_t width = -1;  // default width in pixels; -1: the view's default
};

class TwkXColumnProvider : public TwkXModule {
public:
    static constexpr libqz::qzGuid kId{0xB0B06711, 0x8C9B, 0x48D1, {0xA5, 0x7B, 0x21, 0xD9, 0x2B, 0x08, 0x59, 0xAD}};

    virtual std::u16string GetName() = 0;
    virtual int32_t GetColumnCount() = 0;
    // False, leaving the info alone, for an index out of range or a null info.
    virtual bool GetColumn(int32_t index, TwkColumnInfo* info) = 0;
    // FormatValue of the key's column.
    virtual std::u16string& GetText(std::u16string& text, const std::u16string& key, const libqz::qzValue& value,
                                    TwkXItem* item)
    {
        return FormatValue(text, FindColumn(key), value, item);
    }
    // The cell text of a value; the item may be null.
    virtual std::u16string& FormatValue(std::u16string& text, int32_t column, const libqz::qzValue& value,
                                        TwkXItem* item) = 0;
    // Negative, 0 or positive as a sorts before, with or after b in the column.
    virtual int Compare(int32_t column, const libqz::qzValue& a, const libqz::qzValue& b) = 0;
    // A sort key for the value: keys in plain code-unit order (then by length) are in Compare's
    // order, equal keys exactly where Compare gives 0, among the values that have one. A sort makes
    // each value's key once and compares keys (a name is folded once, not at every comparison);
    // pairs where a value has no key (false) go through Compare. The base gives no keys.
    virtual bool MakeSortKey(int32_t column, const libqz::qzValue& value, std::u16string& key) { return false; }
    virtual bool HasColumn(const std::u16string& key) { return FindColumn(key) != -1; }
    // The first column whose key equals the key (case-sensitive), or -1.
    virtual int32_t FindColumn(const std::u16string& key);

    // The order every provider gives values that its column rule cannot compare: true with the
    // order when a or b is empty (empty after everything, two empties equal) or their kinds cannot
    // be compared (ordered by kind); false when the column's rule decides.
    static bool CompareUnlike(const libqz::qzValue& a, const libqz::qzValue& b, int& order);
    // qzValue::Compare made a strict weak order for comparable values: NaN after every number.
    static int CompareValues(const libqz::qzValue& a, const libqz::qzValue& b);

    QZ_INTERFACE_QUERY(TwkXColumnProvider, TwkXModule)

protected:
    ~TwkXColumnProvider() override = default;
};

}  // namespace twk
