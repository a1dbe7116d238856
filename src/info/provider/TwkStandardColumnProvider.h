#pragma once
// The first column provider: the name, date, type, path, size, attribute, time, tag, permission,
// video-codec and grep-line columns of every folder view, and the small value formatters the other
// column providers share.
//
// Times are UTC file times (8-byte blobs) shown in local time. Names compare without regard to
// case; the size, attribute and date columns by value; the time columns as times; the permission
// and grep-line columns keep the rows' order (they compare equal). Stateless.

#include <string>

#include "libqz/qzObject.h"
#include "core/items/TwkXColumnProvider.h"

namespace twk {

class TwkStandardColumnProvider : public libqz::qzObjectRoot<TwkStandardColumnProvider, TwkXColumnProvider> {
public:
    static constexpr libqz::qzGuid kId{0xF1FBC785, 0xE688, 0x4437, {0x9C, 0xD9, 0xA7, 0x75, 0x8D, 0xE7, 0xE3, 0xF3}};
    static constexpr int32_t kColumnCount = 17;

    static TwkStandardColumnProvider* Make() { return QZ_NEW(TwkStandardColumnProvider); }

    std::u16string GetName() override { return u"Standard"; }
    int32_t GetColumnCount() override { return kColumnCount; }
    bool GetColumn(int32_t index, TwkColumnInfo* info) override;
    std::u16string& FormatValue(std::u16string& text, int32_t column, const libqz::qzValue& value,
                                TwkXItem* item) override;
    int Compare(int32_t column, const libqz::qzValue& a, const libqz::qzValue& b) override;
    // Keys for what Compare's own fast rules order: wide texts of the text columns (folded), and
    // unsigned numbers of the size and attribute columns.
    bool MakeSortKey(int32_t column, const libqz::qzValue& value, std::u16string& key) override;

    // The shared formatters.
    // The text of a wide string, else empty.
    static std::u16string FormatTextValue(const libqz::qzValue& value);
    // A time blob (8 bytes or more) in local time, "YYYY/MM/DD hh:mm:ss"; else empty.
    static std::u16string FormatDateValue(const libqz::qzValue& value);
    // The value as a signed / unsigned 32-bit number.
    static std::u16string FormatIntValue(const libqz::qzValue& value);
    static std::u16string FormatUIntValue(const libqz::qzValue& value);
    // Two comparable time values: blobs by the time they hold (a blob too short for a time counts
    // as empty, after every time), other pairs by value.
    static int CompareTimeValues(const libqz::qzValue& a, const libqz::qzValue& b);
};

}  // namespace twk
