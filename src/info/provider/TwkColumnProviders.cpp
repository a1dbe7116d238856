/*
 * Turns property values into the text of list columns and orders them for sorting, with one
 * provider for each family of properties. Most families have a constant table in which a row's
 * position is its column number, and the enums name positions in those tables, so rows, enums and
 * range tests must change together. Each Compare first lets CompareUnlike settle a pair; what
 * remains is ordered by number, by time or by the formatted text. The default provider takes its
 * columns from the property schema instead and formats by the kind of the value, not by the
 * column.
 */
#include "info/provider/TwkColumnProviders.h"

#include "info/provider/TwkItemExifInfoProvider.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "libqz/qzExifReader.h"
#include "libqz/qzFormat.h"
#include "platform/text/wildcard.h"
#include "core/base/TwkPropertySchema.h"

namespace twk {

namespace {

using libqz::qzValue;
using Std = TwkStandardColumnProvider;

// Comparing instead of subtracting keeps distant integers from overflowing: INT32_MIN against 1
// gives -1, though their difference does not fit. A NaN on either side gives 0.
template <class T>
int ThreeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A rational's quotient, 0 for a value that is no rational block.
double Quotient(const qzValue& v)
{
    libqz::qzExifRational r;
    return TwkItemExifInfoProvider::RationalOf(v, r) ? r.ToDouble() : 0.0;
}

// The first four bytes of a block, each through `format` ("%c" or "%u"), joined by points; empty for
// a value that is no block of at least four bytes.
std::u16string FourBytes(const qzValue& v, std::u16string_view format)
{
    if (v.GetKind() != qzValue::kBlob || v.GetSize() < 4) return {};
    const uint8_t* p = v.GetBlob();
    std::u16string text;
    for (int i = 0; i < 4; ++i) {
        if (i) text += u'.';
        if (format == u"%c")
            text += static_cast<char16_t>(p[i]);
        else
            text += libqz::qzFormat(u"%u", p[i]);
    }
    return text;
}

// A new row belongs at the end, since one put in the middle renumbers the columns after it.
constexpr TwkColumnInfo kHashColumns[] = {
    {u"File.Hash.Crc32", u"CRC32"},
    {u"File.Hash.Md5", u"MD5"},
    {u"File.Hash.Sha1", u"SHA1"},
    {u"File.Hash.Sha256", u"SHA256"},
    {u"File.Hash.Sha512", u"SHA512"},
};

constexpr TwkColumnInfo kFeedColumns[] = {
    {u"Feed.Title", u"タイトル"},
    {u"Feed.Link", u"リンク"},
    {u"Feed.Description", u"説明"},
};

// Columns 0 to 4 are unsigned numbers, 5 is the play time in seconds, and 6 to 10 are texts.
enum ID3Columns { kID3LastUInt = 4,
                  kID3Length = 5,
                  kID3Last = 10 };

constexpr TwkColumnInfo kID3Columns[] = {
    {u"File.ID3.Channels", u"チャンネル数"},
    {u"File.ID3.BitRate", u"ビットレート"},
    {u"File.ID3.SampleRate", u"サンプリングレート"},
    {u"File.ID3.Year", u"年"},
    {u"File.ID3.Track", u"トラック"},
    {u"File.ID3.Length", u"再生時間"},
    {u"File.ID3.Title", u"タイトル"},
    {u"File.ID3.Album", u"アルバム"},
    {u"File.ID3.Artist", u"アーティスト"},
    {u"File.ID3.Comment", u"コメント"},
    {u"File.ID3.Genre", u"ジャンル"},
};

// Columns 0 to 6 are sorted as text, although the version and the date inside that range have
// formats of their own. kExifLast must stay the index of the last row, or FormatValue leaves the
// rows beyond it blank.
enum ExifColumns { kExifVersion = 0,
                   kExifDateTime = 3,
                   kExifLastText = 6,
                   kExifFlash = 9,
                   kExifLast = 28 };

constexpr TwkColumnInfo kExifColumns[] = {
    {u"File.Exif.Version", u"バージョン"},
    {u"File.Exif.CameraMake", u"カメラメーカー"},
    {u"File.Exif.CameraModel", u"カメラ機種名"},
    {u"File.Exif.DateTime", u"撮影日時"},
    {u"File.Exif.Comment", u"コメント"},
    {u"File.Exif.Software", u"ソフトウェア"},
    {u"File.Exif.Copyright", u"著作権"},
    {u"File.Exif.XResolution", u"X解像度"},
    {u"File.Exif.YResolution", u"Y解像度"},
    {u"File.Exif.Flash", u"フラッシュ"},
    {u"File.Exif.FocalLength", u"レンズ焦点距離"},
    {u"File.Exif.ExposureTime", u"露出時間"},
    {u"File.Exif.FNumber", u"Ｆ値"},
    {u"File.Exif.Aperture", u"絞り"},
    {u"File.Exif.ShutterSpeed", u"シャッター速度"},
    {u"File.Exif.Distance", u"距離"},
    {u"File.Exif.ExposureBias", u"露出バイアス"},
    {u"File.Exif.Brightness", u"明るさ"},
    {u"File.Exif.ResolutionUnit", u"解像度単位"},
    {u"File.Exif.Width", u"幅(JPEG)"},
    {u"File.Exif.Height", u"高さ(JPEG)"},
    {u"File.Exif.ImageWidth", u"幅"},
    {u"File.Exif.ImageHeight", u"高さ"},
    {u"File.Exif.Orientation", u"画像の向き"},
    {u"File.Exif.Whitebalance", u"ホワイトバランス"},
    {u"File.Exif.MeteringMode", u"測光モード"},
    {u"File.Exif.ExposureProgram", u"露出"},
    {u"File.Exif.ISOEquivalent", u"ISO感度"},
    {u"File.Exif.CompressionLevel", u"圧縮レベル"},
};

// 7 and 8 are the resolutions, and 10 to 17 run from the focal length to the brightness. The flash
// at 9 is a whole number and splits the range.
bool IsExifRationalColumn(int32_t column) { return column == 7 || column == 8 || (column >= 10 && column <= 17); }

// kGpsMapDatum is also the last column, and Compare uses it as the upper bound. A row added after
// it needs a new bound there and a case in FormatValue.
enum GpsColumns { kGpsVersion = 0,
                  kGpsAltitude = 3,
                  kGpsMapDatum = 6 };

constexpr TwkColumnInfo kGpsColumns[] = {
    {u"File.Exif.GPS.Version", u"GPS バージョン"},
    {u"File.Exif.GPS.Latitude.String", u"GPS 緯度"},
    {u"File.Exif.GPS.Longitude.String", u"GPS 経度"},
    {u"File.Exif.GPS.Altitude", u"GPS 高度"},
    {u"File.Exif.GPS.TimeStamp.String", u"GPS 日時"},
    {u"File.Exif.GPS.ImageDirection.String", u"GPS 画像の向き"},
    {u"File.Exif.GPS.MapDatum", u"GPS 測地系"},
};

// 11 to 13 are the three counters, which must stay next to each other because they are tested as a
// range.
enum SmileColumns { kSmileRank = 4,
                    kSmileFirstRetrieve = 8,
                    kSmileFirstCounter = 11,
                    kSmileLastCounter = 13 };

constexpr TwkColumnInfo kSmileVideoColumns[] = {
    {u"SmileVideo.VideoId", u"動画ID"},
    {u"SmileVideo.Title", u"動画タイトル"},
    {u"SmileVideo.Link", u"動画リンク"},
    {u"SmileVideo.Description", u"動画説明"},
    {u"SmileVideo.Rank", u"ランク"},
    {u"SmileVideo.Thumb.title", u"動画タイトル"},
    {u"SmileVideo.Thumb.description", u"動画説明"},
    {u"SmileVideo.Thumb.thumbnail_url", u"サムネイルURL"},
    {u"SmileVideo.Thumb.first_retrieve", u"投稿日時"},
    {u"SmileVideo.Thumb.length", u"動画の長さ"},
    {u"SmileVideo.Thumb.movie_type", u"動画のタイプ"},
    {u"SmileVideo.Thumb.view_counter", u"再生数"},
    {u"SmileVideo.Thumb.comment_num", u"コメント数"},
    {u"SmileVideo.Thumb.mylist_counter", u"マイリスト数"},
    {u"SmileVideo.Thumb.last_res_body", u"最新のコメント"},
    {u"SmileVideo.Thumb.watch_url", u"視聴URL"},
    {u"SmileVideo.Thumb.thumb_type", u"タイプ"},
    {u"SmileVideo.Thumb.embeddable", u"埋め込み"},
    {u"SmileVideo.Thumb.tag", u"タグ"},
    {u"SmileVideo.Thumb.user_id", u"ユーザーID"},
};

}  // namespace

// ---- table

bool TwkTableColumnProvider::GetColumn(int32_t index, TwkColumnInfo* info)
{
    const std::span<const TwkColumnInfo> columns = Columns();
    // With five rows the indexes 0 to 4 are answered; 5, a negative index or a null info gives
    // false, and nothing is written.
    if (!info || index < 0 || static_cast<size_t>(index) >= columns.size()) return false;
    *info = columns[static_cast<size_t>(index)];
    return true;
}

// Orders two values by what the column would show, so a provider's own FormatValue also decides
// its text order. No item is passed, so an override has to cope with null there. The order is by
// code unit: capitals come before small letters, and "10" before "9".
int TwkTableColumnProvider::CompareTexts(int32_t column, const qzValue& a, const qzValue& b)
{
    std::u16string ta, tb;
    FormatValue(ta, column, a, nullptr);
    FormatValue(tb, column, b, nullptr);
    const int order = ta.compare(tb);
    // Reduces the result to its sign: 7 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
    return (order > 0) - (order < 0);
}

std::u16string& TwkTableColumnProvider::FormatValue(std::u16string& text, int32_t column, const qzValue& value,
                                                    TwkXItem* item)
{
    text = Std::FormatTextValue(value);
    return text;
}

int TwkTableColumnProvider::Compare(int32_t column, const qzValue& a, const qzValue& b)
{
    int order = 0;
    // True means that order already holds the answer; only a pair it leaves open is compared
    // further.
    if (CompareUnlike(a, b, order)) return order;
    return CompareTexts(column, a, b);
}

// ---- hash and feed

std::span<const TwkColumnInfo> TwkHashColumnProvider::Columns() const { return kHashColumns; }

std::span<const TwkColumnInfo> TwkFeedColumnProvider::Columns() const { return kFeedColumns; }

// ---- ID3

std::span<const TwkColumnInfo> TwkID3ColumnProvider::Columns() const { return kID3Columns; }

// The hour appears only from 60 minutes on: 225 seconds give "3:45", 3599 give "59:59", and 3725
// give 62 minutes and so "1:02:05".
std::u16string TwkID3ColumnProvider::PlayTimeText(uint32_t seconds)
{
    const uint32_t minutes = seconds / 60;
    if (minutes < 60) return libqz::qzFormat(u"%u:%02u", minutes, seconds % 60);
    return libqz::qzFormat(u"%u:%02u:%02u", minutes / 60, minutes % 60, seconds % 60);
}

std::u16string& TwkID3ColumnProvider::FormatValue(std::u16string& text, int32_t column, const qzValue& value,
                                                  TwkXItem* item)
{
    text.clear();
    if (value.IsEmpty() || column < 0 || column > kID3Last) return text;
    // The ranges are tested upwards, so each test needs only its upper end. Changing their order
    // would send the play time or the numbers to the wrong form.
    if (column <= kID3LastUInt)
        text = Std::FormatUIntValue(value);
    else if (column == kID3Length)
        text = PlayTimeText(value.ToUInt32());
    else
        text = Std::FormatTextValue(value);
    return text;
}

int TwkID3ColumnProvider::Compare(int32_t column, const qzValue& a, const qzValue& b)
{
    int order = 0;
    if (CompareUnlike(a, b, order)) return order;
    // The values themselves are compared, not their texts: as text a play time of "10:00" would
    // come before "9:59". Columns outside the table count as equal.
    return column >= 0 && column <= kID3Last ? CompareValues(a, b) : 0;
}

// ---- EXIF

std::span<const TwkColumnInfo> TwkExifColumnProvider::Columns() const { return kExifColumns; }

// Shows the quotient and then the fraction it came from: 1/60 gives "0.016667 (1/60)". A value
// that is no rational gives an empty text.
std::u16string TwkExifColumnProvider::RationalText(const qzValue& value)
{
    libqz::qzExifRational r;
    if (!TwkItemExifInfoProvider::RationalOf(value, r)) return {};
    // Both parts are cast before printing, so a signed numerator with the bits 0xFFFFFFFF reads -1
    // and not 4294967295.
    if (r.isSigned)
        return libqz::qzFormat(u"%f (%d/%d)", r.ToDouble(), static_cast<int32_t>(r.numerator),
                               static_cast<int32_t>(r.denominator));
    return libqz::qzFormat(u"%f (%u/%u)", r.ToDouble(), r.numerator, r.denominator);
}

std::u16string& TwkExifColumnProvider::FormatValue(std::u16string& text, int32_t column, const qzValue& value,
                                                   TwkXItem* item)
{
    text.clear();
    if (value.IsEmpty() || column < 0 || column > kExifLast) return text;
    // The version and the date lie within 0 to 6, so they must be picked out before the test for
    // plain text. What is neither text nor rational, the flash and columns 18 to 28, ends in the
    // integer form.
    if (column == kExifVersion)
        text = FourBytes(value, u"%c");
    else if (column == kExifDateTime)
        text = Std::FormatDateValue(value);
    else if (column <= kExifLastText)
        text = Std::FormatTextValue(value);
    else if (IsExifRationalColumn(column))
        text = RationalText(value);
    else
        text = Std::FormatIntValue(value);
    return text;
}

int TwkExifColumnProvider::Compare(int32_t column, const qzValue& a, const qzValue& b)
{
    int order = 0;
    if (CompareUnlike(a, b, order)) return order;
    if (column < 0 || column > kExifLast) return 0;
    if (column <= kExifLastText) return CompareTexts(column, a, b);
    // Comparing quotients makes 1/2 equal to 2/4 and puts 9/1 before 10/1, which their texts would
    // reverse. A value that is no rational sorts as 0.
    if (IsExifRationalColumn(column)) return ThreeWay(Quotient(a), Quotient(b));
    return ThreeWay(a.ToInt32(), b.ToInt32());
}

// ---- EXIF GPS

std::span<const TwkColumnInfo> TwkExifGPSColumnProvider::Columns() const { return kGpsColumns; }

std::u16string& TwkExifGPSColumnProvider::FormatValue(std::u16string& text, int32_t column, const qzValue& value,
                                                      TwkXItem* item)
{
    text.clear();
    if (value.IsEmpty()) return text;
    switch (column) {
    case kGpsVersion:
        text = FourBytes(value, u"%u");
        break;
    case kGpsAltitude: {
        libqz::qzExifRational r;
        // The test keeps the column blank for a value that is no rational, where a number would
        // look like a real altitude.
        if (TwkItemExifInfoProvider::RationalOf(value, r))
            text = libqz::qzFormat(u"%d", TwkItemExifInfoProvider::RationalWhole(value));
        break;
    }
    case kGpsMapDatum:
        // The block's terminator is no part of the text.
        text = TwkItemExifInfoProvider::BlockText(value);
        break;
    // Latitude, longitude, time and image direction, whose values are shown as text.
    case 1:
    case 2:
    case 4:
    case 5:
        text = Std::FormatTextValue(value);
        break;
    default:
        break;
    }
    return text;
}

int TwkExifGPSColumnProvider::Compare(int32_t column, const qzValue& a, const qzValue& b)
{
    int order = 0;
    if (CompareUnlike(a, b, order)) return order;
    if (column < 0 || column > kGpsMapDatum) return 0;
    // The full quotient is compared although only a whole number is shown, so two altitudes that
    // look alike can still have an order. The other columns sort by the text they show.
    if (column == kGpsAltitude) return ThreeWay(Quotient(a), Quotient(b));
    return CompareTexts(column, a, b);
}

// ---- SmileVideo

std::span<const TwkColumnInfo> TwkSmileVideoColumnProvider::Columns() const { return kSmileVideoColumns; }

std::u16string& TwkSmileVideoColumnProvider::FormatValue(std::u16string& text, int32_t column, const qzValue& value,
                                                         TwkXItem* item)
{
    text.clear();
    // The bound comes from the table itself, so a row added at the end is shown as text without
    // further change. An empty value is not stopped here but goes on to the formatter of its
    // column.
    if (column < 0 || static_cast<size_t>(column) >= std::size(kSmileVideoColumns)) return text;
    if (column == kSmileRank)
        text = Std::FormatIntValue(value);
    else if (column == kSmileFirstRetrieve)
        text = Std::FormatDateValue(value);
    else if (column >= kSmileFirstCounter && column <= kSmileLastCounter)
        text = Std::FormatUIntValue(value);
    else
        text = Std::FormatTextValue(value);
    return text;
}

int TwkSmileVideoColumnProvider::Compare(int32_t column, const qzValue& a, const qzValue& b)
{
    int order = 0;
    if (CompareUnlike(a, b, order)) return order;
    // Times by the time they hold: their blocks' bytes run low byte first.
    if (column == kSmileFirstRetrieve) return Std::CompareTimeValues(a, b);
    // Rank and counters sort by value: 900 comes before 1200, while as text "1200" would come
    // first.
    if (column == kSmileRank || (column >= kSmileFirstCounter && column <= kSmileLastCounter))
        return CompareValues(a, b);
    // A column outside the table needs no test of its own: both texts come out empty and compare
    // as equal.
    return CompareTexts(column, a, b);
}

// ---- default

bool TwkDefaultColumnProvider::GetColumn(int32_t index, TwkColumnInfo* info)
{
    const TwkPropertyDefinition* row = TwkPropertySchema::GetAt(index);
    if (!info || !row) return false;
    // The schema's texts are literals, so their views end in a terminator.
    info->key = row->key.data();
    // A view made without a text has a null data pointer, so an empty literal is given in its
    // place.
    info->title = row->title.empty() ? u"" : row->title.data();
    info->align = row->alignment;
    info->width = row->width;
    return true;
}

// The answer is the id of the row found, or -1 when the schema has none for the key.
int32_t TwkDefaultColumnProvider::FindColumn(const std::u16string& key)
{
    const TwkPropertyDefinition* row = TwkPropertySchema::FindByPrefix(key);
    return row ? row->id : -1;
}

std::u16string& TwkDefaultColumnProvider::FormatValue(std::u16string& text, int32_t column, const qzValue& value,
                                                      TwkXItem* item)
{
    text.clear();
    // A signed value passes through its unsigned form and back: -5 becomes 18446744073709551611,
    // and the cast makes it -5 again. Kinds without a case, a blob among them, show as blank.
    switch (value.GetKind()) {
    case qzValue::kInt8:
    case qzValue::kInt16:
    case qzValue::kInt32:
    case qzValue::kInt64:
        // The 64-bit form keeps the sign in two's complement.
        text = libqz::qzFormat(u"%I64d", static_cast<int64_t>(value.ToUInt64()));
        break;
    case qzValue::kUInt8:
    case qzValue::kUInt16:
    case qzValue::kUInt32:
    case qzValue::kUInt64:
        text = libqz::qzFormat(u"%I64u", value.ToUInt64());
        break;
    case qzValue::kWideString:
        text = value.WideStringView();
        break;
    case qzValue::kBool:
        text = value.ToBool() ? u"true" : u"false";
        break;
    default:
        break;
    }
    return text;
}

int TwkDefaultColumnProvider::Compare(int32_t column, const qzValue& a, const qzValue& b)
{
    int order = 0;
    if (CompareUnlike(a, b, order)) return order;
    // Only the kind of a is tested, so a pair that CompareUnlike leaves open must have a string on
    // both sides if it has one on the first. Case is ignored here, unlike in CompareTexts: "apple"
    // comes before "Banana", which code units would reverse.
    if (a.GetKind() == qzValue::kWideString) return platform::CompareTextNoCase(a.WideStringView(), b.WideStringView());
    return CompareValues(a, b);
}

}  // namespace twk
