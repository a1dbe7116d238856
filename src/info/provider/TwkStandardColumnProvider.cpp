/*
 * Describes, formats and orders the standard columns of a folder view. A column number picks a row
 * of one constant table and, through a switch, the rule that turns a value into text or compares
 * two values. Sorting has two routes that must agree: Compare on a pair of values, and
 * MakeSortKey, whose keys give the same order by plain code-unit comparison. Nothing is kept
 * between calls.
 */
#include "info/provider/TwkStandardColumnProvider.h"

#include "libqz/qzFormat.h"
#include "libqz/qzString.h"
#include "platform/text/wildcard.h"
#include "platform/time/filetime.h"
#include "core/base/TwkUtil_DateTime.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

namespace {

// These numbers are both the column indexes callers pass and the row positions in kColumns, so an
// entry added or moved here needs the same change in the table and in kColumnCount.
enum Columns {
    kName = 0,
    kDate = 1,
    kFileName = 2,
    kDisplayName = 3,
    kNameExt = 4,
    kTypeName = 5,
    kParseName = 6,
    kSize = 7,
    kAttribute = 8,
    kCreationTime = 9,
    kLastAccessTime = 10,
    kLastWriteTime = 11,
    kTag = 12,
    kPermission = 13,
    kVideoCodec = 14,
    kLine = 15,
    kLineContent = 16,
};

// The declared size catches one row too many at compile time, but not one too few: that would
// leave a default-filled last column.
constexpr TwkColumnInfo kColumns[TwkStandardColumnProvider::kColumnCount] = {
    {u"Name", u"名前", kColumnAlignLeft, -1},
    {u"Date", u"日付", kColumnAlignLeft, -1},
    {u"File.Name", u"ファイル名", kColumnAlignLeft, -1},
    {u"File.DisplayName", u"ファイル名", kColumnAlignLeft, -1},
    {u"File.NameExt", u"拡張子", kColumnAlignLeft, -1},
    {u"File.TypeName", u"ファイルの種類", kColumnAlignLeft, -1},
    {u"File.ParseName", u"パス", kColumnAlignLeft, -1},
    {u"File.Size", u"サイズ", kColumnAlignRight, -1},
    {u"File.Attribute", u"属性", kColumnAlignLeft, -1},
    {u"File.CreationTime", u"作成時間", kColumnAlignCenter, -1},
    {u"File.LastAccessTime", u"最終アクセス時間", kColumnAlignCenter, -1},
    {u"File.LastWriteTime", u"更新時間", kColumnAlignCenter, -1},
    {u"File.Tag", u"タグ", kColumnAlignLeft, -1},
    {u"File.Permission", u"パーミッション", kColumnAlignLeft, -1},
    {u"File.VideoCodec", u"動画コーデック", kColumnAlignLeft, -1},
    {u"File.Line", u"行番号", kColumnAlignLeft, -1},
    {u"File.LineContent", u"行データ", kColumnAlignLeft, -1},
};

// Chooses the columns whose value is shown as stored text. Compare and MakeSortKey use it too, but
// both take out kLineContent, which is text to show and not text to sort by.
bool IsTextColumn(int32_t column)
{
    switch (column) {
    case kName:
    case kFileName:
    case kDisplayName:
    case kNameExt:
    case kTypeName:
    case kParseName:
    case kTag:
    case kVideoCodec:
    case kLineContent:
        return true;
    default:
        return false;
    }
}

// One fixed place per flag, in the order R, A, H, S and not in bit order, with a dash for a flag
// that is off: 0x21 gives "RA--" and 0x6 gives "--HS".
std::u16string AttributeText(uint32_t attributes)
{
    struct Letter {
        uint32_t bit;
        char16_t letter;
    };
    static constexpr Letter kLetters[] = {{0x1, u'R'}, {0x20, u'A'}, {0x2, u'H'}, {0x4, u'S'}};
    std::u16string text;
    for (const Letter& l : kLetters) text += (attributes & l.bit) ? l.letter : u'-';
    return text;
}

std::u16string PermissionText(uint32_t permission)
{
    static constexpr char16_t kLetters[] = u"rwx";
    std::u16string text;
    // Runs from bit 8 down to bit 0, so (8 - bit) % 3 cycles through r, w, x for each group of
    // three. Octal 644 gives "rw-r--r--"; bits above the ninth are ignored.
    for (int bit = 8; bit >= 0; --bit) text += (permission & (1u << bit)) ? kLetters[(8 - bit) % 3] : u'-';
    return text;
}

}  // namespace

// A null target or an index outside the table returns false and leaves the target untouched.
bool TwkStandardColumnProvider::GetColumn(int32_t index, TwkColumnInfo* info)
{
    if (!info || index < 0 || index >= kColumnCount) return false;
    *info = kColumns[index];
    return true;
}

// Writes into the caller's string and returns that same string. It is cleared first, so an empty
// value, an unknown column or a value that cannot be read as a time leaves no text from an earlier
// cell.
std::u16string& TwkStandardColumnProvider::FormatValue(std::u16string& text, int32_t column,
                                                       const libqz::qzValue& value, TwkXItem* item)
{
    text.clear();
    if (value.IsEmpty()) return text;
    if (IsTextColumn(column)) {
        text = FormatTextValue(value);
        return text;
    }
    switch (column) {
    // The date may come as a time blob or as a number. A blob too short for a time must not fall
    // through to the number branch, and a zero number means no date; both show nothing.
    case kDate: {
        FILETIME ft;
        if (util::FileTimeOfBlob(value, &ft))
            text = util::FormatFileTime(ft, 2);
        else if (value.GetKind() != libqz::qzValue::kBlob && value.ToUInt64() != 0)
            text = util::FormatFileTimeValue(value.ToUInt64());
        break;
    }
    case kSize:
        // Only an item can say that it is a folder; without one the stored size is shown.
        if (item && util::QueryInfoBool(item, u"Private.IsFolder"))
            text = u"<DIR>";
        else
            text = libqz::qzGroupDigits(libqz::qzFormat(u"%I64u", value.ToUInt64()));
        break;
    case kAttribute:
        text = AttributeText(value.ToUInt32());
        break;
    case kCreationTime:
    case kLastAccessTime:
    case kLastWriteTime:
        text = FormatDateValue(value);
        break;
    case kPermission:
        text = PermissionText(value.ToUInt32());
        break;
    case kLine:
        text = FormatUIntValue(value);
        break;
    default:
        break;
    }
    return text;
}

// Works in three stages: a short cut for the common pairs, then CompareUnlike for pairs it can
// settle, then the column's own rule. A change to the short cut must be repeated in the later
// stages and in MakeSortKey, or the order would depend on the route taken.
int TwkStandardColumnProvider::Compare(int32_t column, const libqz::qzValue& a, const libqz::qzValue& b)
{
    // Sorts compare the same kinds over and over: names and sizes go straight to their rule, with
    // the order the full path below gives them.
    const int32_t kind = a.GetKind();
    if (kind == b.GetKind()) {
        if (kind == libqz::qzValue::kWideString && IsTextColumn(column) && column != kLineContent)
            return platform::CompareTextNoCase(a.WideStringView(), b.WideStringView());
        if ((kind == libqz::qzValue::kUInt64 || kind == libqz::qzValue::kUInt32) && (column == kSize || column == kAttribute)) {
            const uint64_t x = a.ToUInt64();
            const uint64_t y = b.ToUInt64();
            // Compared and not subtracted: the difference of two 64-bit sizes need not fit an int,
            // and its sign could be lost.
            return x == y ? 0 : (x < y ? -1 : 1);
        }
    }
    int order = 0;
    // The return value tells whether the pair is settled, and order holds the outcome. The text
    // rule below looks only at the kind of a, so it relies on pairs of different kinds having
    // ended here.
    if (CompareUnlike(a, b, order)) return order;
    // Grep lines keep the order they were found in.
    if (IsTextColumn(column) && column != kLineContent) {
        // Texts of other kinds stay in their order.
        if (a.GetKind() != libqz::qzValue::kWideString) return 0;
        return platform::CompareTextNoCase(a.WideStringView(), b.WideStringView());
    }
    switch (column) {
    case kSize:
    case kAttribute:
        return CompareValues(a, b);
    case kDate:
    case kCreationTime:
    case kLastAccessTime:
    case kLastWriteTime:
        return CompareTimeValues(a, b);
    // Permission, line number and line content compare equal, so the rows keep their order only
    // under a stable sort.
    default:
        return 0;
    }
}

int TwkStandardColumnProvider::CompareTimeValues(const libqz::qzValue& a, const libqz::qzValue& b)
{
    // Only two blobs are read as times; a number on either side sends the pair to the general
    // value rule.
    if (a.GetKind() != libqz::qzValue::kBlob || b.GetKind() != libqz::qzValue::kBlob)
        return TwkXColumnProvider::CompareValues(a, b);
    FILETIME ta, tb;
    const bool hasA = util::FileTimeOfBlob(a, &ta);
    const bool hasB = util::FileTimeOfBlob(b, &tb);
    // Two unreadable blobs tie; a readable one goes before an unreadable one.
    if (!hasA || !hasB) return hasA == hasB ? 0 : (hasA ? -1 : 1);
    const uint64_t ua = platform::FileTimeToTicks(ta);
    const uint64_t ub = platform::FileTimeToTicks(tb);
    return ua == ub ? 0 : (ua < ub ? -1 : 1);
}

// Gives a key only for the pairs Compare's short cut handles. On false the key is left as it was
// and must not be used.
bool TwkStandardColumnProvider::MakeSortKey(int32_t column, const libqz::qzValue& value, std::u16string& key)
{
    const int32_t kind = value.GetKind();
    if (kind == libqz::qzValue::kWideString && IsTextColumn(column) && column != kLineContent) {
        // Folding once per value here spares folding both texts again at each comparison.
        key = platform::FoldTextNoCase(value.WideStringView());
        return true;
    }
    if ((kind == libqz::qzValue::kUInt64 || kind == libqz::qzValue::kUInt32) && (column == kSize || column == kAttribute)) {
        // Big-endian units: their code-unit order is the numbers' order.
        const uint64_t n = value.ToUInt64();
        // Always four units, so keys from 32-bit and 64-bit values line up. 0x10002 becomes 0, 0,
        // 1, 2 and sorts after 0xFFFF, which becomes 0, 0, 0, 0xFFFF.
        key.assign({static_cast<char16_t>(n >> 48), static_cast<char16_t>(n >> 32), static_cast<char16_t>(n >> 16),
                    static_cast<char16_t>(n)});
        return true;
    }
    return false;
}

std::u16string TwkStandardColumnProvider::FormatTextValue(const libqz::qzValue& value)
{
    return value.GetKind() == libqz::qzValue::kWideString ? std::u16string(value.WideStringView()) : std::u16string();
}

std::u16string TwkStandardColumnProvider::FormatDateValue(const libqz::qzValue& value)
{
    FILETIME ft;
    return util::FileTimeOfBlob(value, &ft) ? util::FormatLocalDateTimeText(ft) : std::u16string();
}

std::u16string TwkStandardColumnProvider::FormatIntValue(const libqz::qzValue& value)
{
    return libqz::qzFormat(u"%d", value.ToInt32());
}

std::u16string TwkStandardColumnProvider::FormatUIntValue(const libqz::qzValue& value)
{
    return libqz::qzFormat(u"%u", value.ToUInt32());
}

}  // namespace twk
