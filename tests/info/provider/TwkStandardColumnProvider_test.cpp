/*
 * Pins down the built-in column provider: its fixed list of columns, the text each one shows, the
 * order Compare gives, and the sort keys that must reproduce that order. Columns are addressed by
 * index, and the key list in the first test gives the meaning of the indices used in all the
 * others. Formatting and comparison are checked first with chosen values, then ordering with
 * pseudo-random mixes of kinds, including ones a column does not expect. The last test reaches the
 * provider by key through a column server instead of by index.
 */
#include "info/provider/TwkStandardColumnProvider.h"

#include "info/provider/column_order.h"
#include "libqz/qzRefPtr.h"
#include "platform/time/filetime.h"
#include "support/time_zone.h"
#include "core/items/TwkColumnProviderServer.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using libqz::qzValue;
using twk::TwkColumnInfo;
using twk::TwkStandardColumnProvider;
using twk_test::TestItem;

// 2009-03-05 08:30:00 UTC, 17:30 in Tokyo.
constexpr uint64_t kTicks = 128807154000000000ull;

qzValue Blob(uint64_t ticks, uint32_t bytes = 8) { return twk_test::TicksBlob(ticks, bytes); }
qzValue UInt(uint32_t n) { return twk_test::UIntValue(n); }
qzValue UInt64(uint64_t n) { return twk_test::UInt64Value(n); }
qzValue Wide(std::u16string_view s) { return twk_test::WideValue(s); }

class StandardColumnTest : public ::testing::Test {
protected:
    std::u16string Format(int32_t column, const qzValue& value, twk::TwkXItem* item = nullptr)
    {
        // The buffer starts non-empty so that a path which returns it without clearing it yields
        // "stale" instead of the expected text.
        std::u16string text = u"stale";
        return provider_->FormatValue(text, column, value, item);
    }
    twk_test::ScopedTimeZone zone_{"Asia/Tokyo"};
    libqz::qzRefPtr<TwkStandardColumnProvider> provider_{TwkStandardColumnProvider::Make()};
};

TEST_F(StandardColumnTest, ColumnsAndTheirBounds)
{
    // The position in this array is the column index: 7 is the size, 8 the attributes, 11 the
    // write time, 13 the permission. Inserting a column shifts every later index used in this
    // suite.
    const char16_t* keys[] = {u"Name", u"Date", u"File.Name", u"File.DisplayName", u"File.NameExt",
                              u"File.TypeName", u"File.ParseName", u"File.Size", u"File.Attribute",
                              u"File.CreationTime", u"File.LastAccessTime", u"File.LastWriteTime", u"File.Tag",
                              u"File.Permission", u"File.VideoCodec", u"File.Line", u"File.LineContent"};
    ASSERT_EQ(provider_->GetColumnCount(), 17);
    for (int32_t i = 0; i < 17; ++i) {
        TwkColumnInfo info;
        ASSERT_TRUE(provider_->GetColumn(i, &info));
        EXPECT_EQ(std::u16string(info.key), keys[i]);
        EXPECT_EQ(info.width, -1);
        EXPECT_EQ(provider_->FindColumn(keys[i]), i);
    }
    TwkColumnInfo size;
    provider_->GetColumn(7, &size);
    EXPECT_EQ(std::u16string(size.title), u"サイズ");
    EXPECT_EQ(size.align, twk::kColumnAlignRight);
    TwkColumnInfo time;
    provider_->GetColumn(11, &time);
    EXPECT_EQ(std::u16string(time.title), u"更新時間");
    EXPECT_EQ(time.align, twk::kColumnAlignCenter);

    // A refused index must leave the caller's record as it was, hence the preset width and the key
    // that is still null.
    TwkColumnInfo untouched;
    untouched.width = 123;
    for (int32_t bad : {17, -1, 1000}) EXPECT_FALSE(provider_->GetColumn(bad, &untouched));
    EXPECT_EQ(untouched.key, nullptr);
    EXPECT_EQ(untouched.width, 123);
    EXPECT_FALSE(provider_->GetColumn(0, nullptr));
    // Key lookup is case-sensitive, and -1 is the answer for no match.
    EXPECT_EQ(provider_->FindColumn(u"file.size"), -1);
}

TEST_F(StandardColumnTest, FormatsEachKindOfColumn)
{
    qzValue narrow;
    narrow.SetString("plain");
    // Attribute 0x21 is 0x01 plus 0x20, read-only and archive, so R and A appear and the other two
    // places keep a dash; 0x27 adds hidden and system. 0x1ED is octal 755. Column 1 shows a time
    // without zero padding and also takes the ticks as a plain number, whereas column 11 pads. A
    // narrow string in a name column, a four-byte time and index 17, one past the end, all give
    // empty text.
    struct Case {
        int32_t column;
        qzValue value;
        std::u16string text;
    } cases[] = {
        {8, UInt(0x21), u"RA--"},
        {8, UInt(0), u"----"},
        {8, UInt(0x27), u"RAHS"},
        {13, UInt(0x1ED), u"rwxr-xr-x"},
        {13, UInt(0640), u"rw-r-----"},
        {7, UInt64(1234567), u"1,234,567"},
        {7, UInt64(999), u"999"},
        {7, UInt64(0x100000000ull), u"4,294,967,296"},
        {11, Blob(kTicks), u"2009/03/05 17:30:00"},
        {9, Blob(kTicks, 4), u""},
        {1, Blob(kTicks), u"2009/3/5 17:30:0"},
        {1, UInt64(kTicks), u"2009/3/5 17:30:0"},
        {15, UInt(42), u"42"},
        {0, Wide(u"Readme.TXT"), u"Readme.TXT"},
        {16, Wide(u"int main()"), u"int main()"},
        {2, narrow, u""},
        {17, UInt(1), u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(Format(c.column, c.value), c.text);
    }
    // An empty value shows nothing in any column, not a zero or a row of dashes.
    for (int32_t column = 0; column < 17; ++column) EXPECT_EQ(Format(column, qzValue()), u"");
}

TEST_F(StandardColumnTest, FolderSizeNeedsTheItem)
{
    twk_test::InstalledServer server;
    libqz::qzRefPtr<TestItem> folder(TestItem::Make());
    folder->Answer(u"Private.IsFolder", S_OK, twk_test::BoolValue(true));
    libqz::qzRefPtr<TestItem> file(TestItem::Make());
    file->Answer(u"Private.IsFolder", S_OK, twk_test::BoolValue(false));
    EXPECT_EQ(Format(7, UInt64(4096), folder.get()), u"<DIR>");
    // With no item to ask, or one that says it is no folder, the number is formatted as usual.
    EXPECT_EQ(Format(7, UInt64(4096), nullptr), u"4,096");
    EXPECT_EQ(Format(7, UInt64(4096), file.get()), u"4,096");
}

TEST_F(StandardColumnTest, ComparesByTheColumnsRule)
{
    // Names compare without regard to case. Columns 13, 15 and 16 treat different values as equal,
    // so they impose no order. In the size column 10 against 9 is numeric, across integer widths,
    // and an empty value sorts after a number. A blob too short for a time sorts after a real
    // time, and two such blobs are equal.
    struct Case {
        int32_t column;
        qzValue a, b;
        int sign;
    } cases[] = {
        {0, Wide(u"readme.txt"), Wide(u"README.TXT"), 0},
        {2, Wide(u"alpha"), Wide(u"Beta"), -1},
        {5, Wide(u"Zip"), Wide(u"apple"), 1},
        {15, UInt(1), UInt(2), 0},
        {16, Wide(u"a"), Wide(u"b"), 0},
        {13, UInt(0755), UInt(0644), 0},
        {7, UInt64(10), UInt(9), 1},
        {7, UInt64(10), qzValue(), -1},
        {7, qzValue(), qzValue(), 0},
        {8, UInt(1), UInt(0x20), -1},
        // Times by the moment, not by their bytes: one tick later differs only in the low byte,
        // 2^8 ticks later only in the second.
        {11, Blob(kTicks + 1), Blob(kTicks + 256), -1},
        {1, Blob(0x0100000000000000ull), Blob(0x00FF000000000001ull), 1},
        {9, Blob(kTicks, 4), Blob(kTicks), 1},
        {10, Blob(1, 4), Blob(2, 3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const int ab = provider_->Compare(c.column, c.a, c.b);
        // Only the sign of Compare is meaningful, so it is reduced to -1, 0 or 1 before the check.
        EXPECT_EQ((ab > 0) - (ab < 0), c.sign);
    }
}

// Random values of every kind a column can meet.
std::vector<qzValue> RandomValues(std::mt19937& rng, size_t count)
{
    // Case pairs, accented letters and the empty string are here to produce both folded ties and
    // near misses.
    const std::u16string words[] = {u"a", u"A", u"b", u"B", u"ab", u"Ab", u"", u"é", u"É", u"z"};
    std::vector<qzValue> values;
    for (size_t i = 0; i < count; ++i) {
        qzValue v;
        // Ranges are kept tiny so that equal values turn up often; ties are where an inconsistent
        // order shows.
        switch (rng() % 10) {
        case 0:
            break;  // empty
        case 1:
            v.SetInt32(static_cast<int32_t>(rng() % 7) - 3);
            break;
        case 2:
            v.SetUInt64(rng() % 5);
            break;
        case 3:
            // About one double in four is NaN, which is unordered against everything under plain <
            // and so would break a naive comparison.
            v.SetDouble(rng() % 4 == 0 ? std::numeric_limits<double>::quiet_NaN() : (rng() % 9) / 2.0 - 2);
            break;
        case 4:
            v.SetWideString(words[rng() % std::size(words)]);
            break;
        case 5:
            v.SetString(rng() % 2 ? "x" : "Y");
            break;
        case 6:
            v.SetBool(rng() % 2);
            break;
        case 7:
        case 8: {
            // Ticks vary by 0 to 2 in the low byte and 0 to 3 in the second, so an order taken
            // from the raw little-endian bytes would differ from the order in time. About one blob
            // in five is cut to 4 bytes.
            const uint64_t ticks = kTicks + (rng() % 4) * 0x100 + rng() % 3;
            v.SetBlob(&ticks, rng() % 5 == 0 ? 4 : 8);
            break;
        }
        default:
            v.SetUInt32(rng() % 4);
            break;
        }
        values.push_back(v);
    }
    return values;
}

TEST_F(StandardColumnTest, CompareIsAStrictWeakOrderOnEveryColumn)
{
    // A fixed seed gives the same values on every run, so a failure can be reproduced.
    std::mt19937 rng(24);
    const std::vector<qzValue> values = RandomValues(rng, 40);
    // Runs from -1 to 17 to take in one invalid index on either side of the 17 real columns.
    for (int32_t column = -1; column <= 17; ++column) {
        SCOPED_TRACE(column);
        twk_test::ExpectStrictWeakOrder(provider_.get(), column, values);
    }
}

// A sort compares keys made once per value: among values with keys, the keys' plain order must be
// Compare's, equal keys exactly where Compare gives 0 (folded names, numbers across 16-bit steps).
TEST_F(StandardColumnTest, SortKeysOrderAsCompareDoes)
{
    std::mt19937 rng(26);
    std::vector<qzValue> values = RandomValues(rng, 120);
    for (uint64_t n : {0ull, 1ull, 0xFFFFull, 0x10000ull, 0x10001ull, 1ull << 32, (1ull << 40) + 5, ~0ull})
        values.push_back(UInt64(n));
    // These numbers repeat some of the 64-bit ones in 32 bits: where Compare calls the two equal,
    // their keys must be equal too.
    for (uint32_t n : {0u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu}) values.push_back(UInt(n));
    for (const char16_t* s : {u"IMG_10.JPG", u"img_10.jpg", u"img_9.jpg", u"\u00C4rger", u"\u00E4rger", u"zz", u"ZZ"})
        values.push_back(Wide(s));
    // Both string comparison and Compare may return any magnitude, so only signs can be matched.
    auto sign = [](int n) { return (n > 0) - (n < 0); };
    int keyedColumns = 0;
    for (int32_t column = -1; column <= 17; ++column) {
        SCOPED_TRACE(column);
        std::vector<std::u16string> keys(values.size());
        std::vector<bool> keyed(values.size());
        // MakeSortKey returns false when it makes no key for a value. Pairs with such a value are
        // left out below, since there is nothing to compare.
        for (size_t i = 0; i < values.size(); ++i) keyed[i] = provider_->MakeSortKey(column, values[i], keys[i]);
        // Counts the columns that made at least one key; without this, a provider that never made
        // keys would pass with no pair checked.
        if (std::count(keyed.begin(), keyed.end(), true) > 0) ++keyedColumns;
        int failures = 0;
        // Visits every ordered pair, so both (i, j) and (j, i) are tested. The limit of 5 is
        // looked at between rows only, so a row that has begun is finished.
        for (size_t i = 0; i < values.size() && failures < 5; ++i)
            for (size_t j = 0; j < values.size(); ++j)
                if (keyed[i] && keyed[j] &&
                    sign(keys[i].compare(keys[j])) != sign(provider_->Compare(column, values[i], values[j])))
                    ++failures, ADD_FAILURE() << "values " << i << " and " << j;
    }
    EXPECT_GE(keyedColumns, 9);  // the text columns, size and attribute
}

TEST_F(StandardColumnTest, ServerHandsTheStandardColumnsToIt)
{
    twk::TwkColumnProviderServer server;
    server.AddProvider(provider_.get());
    std::u16string text;
    for (const auto& [key, value, expected] : {std::tuple{u"File.Permission", UInt(0x1ED), u"rwxr-xr-x"},
                                               std::tuple{u"File.Attribute", UInt(0x21), u"RA--"},
                                               std::tuple{u"File.Size", UInt64(1234567), u"1,234,567"}}) {
        twk::TwkXColumnProvider* provider = server.GetSupportProvider(key);
        // Fatal on mismatch, because the pointer is dereferenced on the next line.
        ASSERT_EQ(provider, provider_.get());
        EXPECT_EQ(provider->GetText(text, key, value, nullptr), expected);
        // GetSupportProvider hands back a counted reference, which the caller has to give up.
        provider->Release();
    }
    // A key that no added provider lists yields null, so callers must test the result before using
    // it.
    EXPECT_EQ(server.GetSupportProvider(u"File.Hash.Md5"), nullptr);
    server.Term();
}

}  // namespace
