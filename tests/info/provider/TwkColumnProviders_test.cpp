/*
 * Exercises seven column providers directly, and then through the server that picks among them by
 * key. The fixture builds one instance of each under a fixed time zone, and tables of cases run
 * through loops whose traces name the provider and column that failed. A key leads to a column
 * number, and a column number with a value leads to a cell text or, with two values, to an order.
 * The values are one variant type holding numbers, texts, times or raw blocks, and a random mix of
 * them checks that the comparison can drive a sort.
 */
#include "info/provider/TwkColumnProviders.h"

#include "info/provider/TwkInfoProviders.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "info/provider/column_order.h"
#include "info/provider/exif_test_values.h"
#include "libqz/qzExifReader.h"
#include "libqz/qzRefPtr.h"
#include "platform/text/utf.h"
#include "support/time_zone.h"
#include "core/items/TwkColumnProviderServer.h"
#include "core/base/TwkPropertySchema.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using libqz::qzValue;
using twk::TwkColumnInfo;
using twk::TwkXColumnProvider;

// 2009-03-05 08:30:00 UTC, 17:30 in Tokyo.
constexpr uint64_t kTicks = 128807154000000000ull;

using twk_test::Block;
using twk_test::Rational;

qzValue Wide(std::u16string_view s) { return twk_test::WideValue(s); }
qzValue Int(int32_t n) { return twk_test::IntValue(n); }
qzValue UInt(uint32_t n) { return twk_test::UIntValue(n); }
qzValue Time(uint64_t ticks) { return twk_test::TicksBlob(ticks); }

// T is deduced from the setter and from the value, and the two must agree: int8_t{-128} matches
// SetInt8, where a plain -128 would be an int and fail to compile.
template <class T>
qzValue Of(void (qzValue::*set)(T), T v)
{
    qzValue value;
    (value.*set)(v);
    return value;
}

// One instance of each provider, in the server's lookup order after the standard one.
struct Providers {
    libqz::qzRefPtr<TwkXColumnProvider> hash{QZ_NEW(twk::TwkHashColumnProvider)};
    libqz::qzRefPtr<TwkXColumnProvider> id3{QZ_NEW(twk::TwkID3ColumnProvider)};
    libqz::qzRefPtr<TwkXColumnProvider> exif{QZ_NEW(twk::TwkExifColumnProvider)};
    libqz::qzRefPtr<TwkXColumnProvider> gps{QZ_NEW(twk::TwkExifGPSColumnProvider)};
    libqz::qzRefPtr<TwkXColumnProvider> feed{QZ_NEW(twk::TwkFeedColumnProvider)};
    libqz::qzRefPtr<TwkXColumnProvider> smile{QZ_NEW(twk::TwkSmileVideoColumnProvider)};
    libqz::qzRefPtr<TwkXColumnProvider> fallback{QZ_NEW(twk::TwkDefaultColumnProvider)};

    std::vector<TwkXColumnProvider*> All() const
    {
        return {hash.get(), id3.get(), exif.get(), gps.get(), feed.get(), smile.get(), fallback.get()};
    }
};

// The buffer starts out as "stale", so a provider that handed it back without clearing it would
// fail the cases that expect an empty text.
std::u16string Format(TwkXColumnProvider* p, int32_t column, const qzValue& v)
{
    std::u16string text = u"stale";
    return p->FormatValue(text, column, v, nullptr);
}

class ColumnProvidersTest : public ::testing::Test {
protected:
    // Declared ahead of p_, so the zone is set before the providers exist and outlasts them. It
    // also fixes the expected times: 08:30 UTC reads as 17:30.
    twk_test::ScopedTimeZone zone_{"Asia/Tokyo"};
    Providers p_;
};

TEST_F(ColumnProvidersTest, ColumnTablesAndTheirBounds)
{
    const struct {
        TwkXColumnProvider* provider;
        const char16_t* name;
        int32_t count;
        int32_t probe;
        const char16_t* key;
        const char16_t* title;
    } cases[] = {
        {p_.hash.get(), u"Hash", 5, 1, u"File.Hash.Md5", u"MD5"},
        {p_.id3.get(), u"ID3", 11, 5, u"File.ID3.Length", u"再生時間"},
        {p_.exif.get(), u"Exif", 29, 12, u"File.Exif.FNumber", u"Ｆ値"},
        {p_.gps.get(), u"Exif.GPS", 7, 6, u"File.Exif.GPS.MapDatum", u"GPS 測地系"},
        {p_.feed.get(), u"Feed", 3, 2, u"Feed.Description", u"説明"},
        {p_.smile.get(), u"Feed", 20, 8, u"SmileVideo.Thumb.first_retrieve", u"投稿日時"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.name));
        EXPECT_EQ(c.provider->GetName(), c.name);
        ASSERT_EQ(c.provider->GetColumnCount(), c.count);
        for (int32_t i = 0; i < c.count; ++i) {
            TwkColumnInfo info;
            ASSERT_TRUE(c.provider->GetColumn(i, &info));
            EXPECT_EQ(info.align, twk::kColumnAlignLeft);
            EXPECT_EQ(info.width, -1);
            // The round trip from index to key and back also shows that a provider's keys are
            // unique: a repeated key would return one index for both columns.
            EXPECT_EQ(c.provider->FindColumn(info.key), i) << platform::Utf16ToUtf8(info.key);
        }
        TwkColumnInfo probe;
        ASSERT_TRUE(c.provider->GetColumn(c.probe, &probe));
        EXPECT_EQ(std::u16string(probe.key), c.key);
        EXPECT_EQ(std::u16string(probe.title), c.title);
        // Filled with recognisable values, to show that a refused index leaves the caller's
        // structure alone. The count itself is the first index past the end, and a null target is
        // refused even for the valid column 0.
        TwkColumnInfo untouched{u"k", u"t", 2, 9};
        EXPECT_FALSE(c.provider->GetColumn(c.count, &untouched));
        EXPECT_FALSE(c.provider->GetColumn(-1, &untouched));
        EXPECT_FALSE(c.provider->GetColumn(0, nullptr));
        EXPECT_EQ(std::u16string(untouched.key), u"k");
        EXPECT_EQ(untouched.align, 2);
        EXPECT_EQ(c.provider->FindColumn(u"file.hash.md5"), -1);
    }
}

TEST_F(ColumnProvidersTest, CellTextsAreLocaleFreeAndCheckTheBlocks)
{
    // A locale with a decimal comma, where the system has one: numbers keep their point.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // Takes the first locale the system has. With none of them installed nothing changes, and the
    // texts are checked in the current locale.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_ALL, name)) break;
    // Divided by -1 this gives 2147483648, one more than an int32_t can hold, so a 32-bit division
    // would overflow.
    const int32_t min = std::numeric_limits<int32_t>::min();
    // Exif rationals print the quotient with six decimals and then the stored pair; a zero
    // denominator gives 0. GPS column 3 cuts to a whole number and clamps: 4099/100 gives 40, and
    // 2147483648 gives 2147483647. ID3 column 5 shows seconds as a clock: 36061 is 10 hours, 1
    // minute and 1 second, and hours appear from 3600 on.
    const struct {
        TwkXColumnProvider* provider;
        int32_t column;
        qzValue value;
        const char16_t* text;
    } cases[] = {
        {p_.exif.get(), 10, Rational(35, 1), u"35.000000 (35/1)"},
        {p_.exif.get(), 12, Rational(28, 10), u"2.800000 (28/10)"},
        {p_.exif.get(), 16, Rational(-1, 3, true), u"-0.333333 (-1/3)"},
        {p_.exif.get(), 16, Rational(min, -1, true), u"2147483648.000000 (-2147483648/-1)"},
        {p_.exif.get(), 11, Rational(0xFFFFFFFFu, 2), u"2147483647.500000 (4294967295/2)"},
        {p_.exif.get(), 7, Rational(72, 0), u"0.000000 (72/0)"},
        {p_.exif.get(), 8, Block("\x48\0\0\0\x01\0\0\0"), u""},  // too short for a rational
        {p_.exif.get(), 0, Block("0220"), u"0.2.2.0"},
        {p_.exif.get(), 0, Block("022"), u""},
        {p_.exif.get(), 0, Wide(u"0220"), u""},
        {p_.exif.get(), 1, Wide(u"Canon"), u"Canon"},
        {p_.exif.get(), 3, Time(kTicks), u"2009/03/05 17:30:00"},
        {p_.exif.get(), 9, Int(16), u"16"},
        {p_.exif.get(), 27, Int(min), u"-2147483648"},
        {p_.exif.get(), 9, qzValue(), u""},
        {p_.exif.get(), 29, Int(1), u""},
        {p_.gps.get(), 0, Block({"\x02\x02\x00\x00", 4}), u"2.2.0.0"},
        {p_.gps.get(), 0, Block("\x02"), u""},
        {p_.gps.get(), 3, Rational(4099, 100), u"40"},
        {p_.gps.get(), 3, Rational(min, -1, true), u"2147483647"},
        {p_.gps.get(), 3, Int(40), u""},
        {p_.gps.get(), 1, Wide(u"35 39 31 (DMS) N"), u"35 39 31 (DMS) N"},
        {p_.gps.get(), 6, Block({"WGS-84\0", 7}), u"WGS-84"},
        {p_.gps.get(), 7, Wide(u"x"), u""},
        {p_.id3.get(), 5, UInt(0), u"0:00"},
        {p_.id3.get(), 5, UInt(59), u"0:59"},
        {p_.id3.get(), 5, UInt(3599), u"59:59"},
        {p_.id3.get(), 5, UInt(3600), u"1:00:00"},
        {p_.id3.get(), 5, UInt(36061), u"10:01:01"},
        {p_.id3.get(), 0, UInt(2), u"2"},
        {p_.id3.get(), 3, Int(-1), u"4294967295"},
        {p_.id3.get(), 6, Wide(u"Title"), u"Title"},
        {p_.id3.get(), 5, qzValue(), u""},
        {p_.id3.get(), 11, UInt(1), u""},
        {p_.hash.get(), 1, Wide(u"900150983cd24fb0d6963f7d28e17f72"), u"900150983cd24fb0d6963f7d28e17f72"},
        {p_.hash.get(), 9, Wide(u"c2412435"), u"c2412435"},  // the text whatever the column
        {p_.hash.get(), 0, UInt(5), u""},
        {p_.feed.get(), 0, Wide(u"News"), u"News"},
        {p_.smile.get(), 4, Int(-3), u"-3"},
        {p_.smile.get(), 4, qzValue(), u"0"},  // formats whatever it gets
        {p_.smile.get(), 8, Time(kTicks), u"2009/03/05 17:30:00"},
        {p_.smile.get(), 12, UInt(1234), u"1234"},
        {p_.smile.get(), 0, Wide(u"sm9"), u"sm9"},
        {p_.smile.get(), 20, Wide(u"sm9"), u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.provider->GetName()) + " " + std::to_string(c.column));
        // A column past a provider's last gives an empty text, as exif 29 and smile 20 do; the
        // hash provider does not go by the column.
        EXPECT_EQ(Format(c.provider, c.column, c.value), c.text);
    }
    // The locale belongs to the whole process, so it has to go back for the tests that follow. The
    // loop uses EXPECT, not ASSERT, so a failing case still gets here.
    std::setlocale(LC_ALL, before.c_str());
}

TEST_F(ColumnProvidersTest, DefaultProviderCoversTheSchemaAndFormatsByKind)
{
    TwkXColumnProvider* d = p_.fallback.get();
    // The count is 0 although GetColumn answers for the whole schema: a caller that walks the
    // columns by count sees none, while one that comes with a key or a schema row still gets its
    // answer.
    EXPECT_EQ(d->GetColumnCount(), 0);
    // Every schema row answers, the row after the last does not.
    for (int32_t i = 0; i < twk::TwkPropertySchema::GetCount(); ++i) {
        TwkColumnInfo info;
        ASSERT_TRUE(d->GetColumn(i, &info)) << i;
        const twk::TwkPropertyDefinition* row = twk::TwkPropertySchema::GetAt(i);
        EXPECT_EQ(std::u16string_view(info.key), row->key);
        EXPECT_EQ(std::u16string_view(info.title), row->title);
        EXPECT_EQ(info.align, row->alignment);
        EXPECT_EQ(info.width, row->width);
    }
    TwkColumnInfo info;
    EXPECT_FALSE(d->GetColumn(twk::TwkPropertySchema::GetCount(), &info));
    EXPECT_FALSE(d->GetColumn(-1, &info));

    // The schema row that describes the key, and its id.
    for (const char16_t* key : {u"File.NameExt", u"File.Name", u"File.Size.kbyte", u"File.Exif.GPS.Altitude", u"Name"}) {
        const twk::TwkPropertyDefinition* row = twk::TwkPropertySchema::FindByPrefix(key);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(d->FindColumn(key), row->id) << platform::Utf16ToUtf8(key);
        EXPECT_TRUE(d->HasColumn(key));
    }
    EXPECT_EQ(d->FindColumn(u"File.NameExt"), 20);
    EXPECT_EQ(d->FindColumn(u"File.Size.kbyte"), 14);
    // What follows a schema key has to be set off by a dot: File.Size.kbyte is found, File.Sizes
    // is not. File.Exif is just the start of longer keys, and file.size differs in case.
    for (const char16_t* key : {u"File.Unknown", u"File.Exif", u"file.size", u"File.Sizes"}) EXPECT_EQ(d->FindColumn(key), -1);

    // The value's kind decides the text: integers and bools are written out, wide strings pass
    // through, and floating-point numbers, narrow strings, blocks and empty values give nothing.
    // The 64-bit limits would come out wrong if they passed through a narrower type.
    const struct {
        qzValue value;
        const char16_t* text;
    } cases[] = {
        {Int(-5), u"-5"},
        {Of(&qzValue::SetInt64, std::numeric_limits<int64_t>::min()), u"-9223372036854775808"},
        {Of(&qzValue::SetInt8, int8_t{-128}), u"-128"},
        {Of(&qzValue::SetUInt64, std::numeric_limits<uint64_t>::max()), u"18446744073709551615"},
        {Of(&qzValue::SetUInt16, uint16_t{65535}), u"65535"},
        {Wide(u"12 KB"), u"12 KB"},  // a size with a unit reaches this provider as text
        {Of(&qzValue::SetBool, true), u"true"},
        {Of(&qzValue::SetBool, false), u"false"},
        {Of(&qzValue::SetDouble, 1.5), u""},
        {Of(&qzValue::SetFloat, 1.5f), u""},
        {Of<const char*>(&qzValue::SetString, "narrow"), u""},
        {Block("ab"), u""},
        {qzValue(), u""},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(d, 14, c.value), c.text);
    std::u16string text;
    EXPECT_EQ(d->GetText(text, u"File.Size.kbyte", Wide(u"12 KB"), nullptr), u"12 KB");
}

TEST_F(ColumnProvidersTest, TheServerHandsEachKeyToTheFirstProviderThatHasIt)
{
    twk::RegisterInfoProviders();
    twk::TwkColumnProviderServer server;
    ASSERT_TRUE(server.Init());
    // The seven kinds held by Providers, and the standard one ahead of them.
    EXPECT_EQ(server.Count(), 8u);
    const struct {
        const char16_t* key;
        libqz::qzGuid id;
    } cases[] = {
        {u"File.Size", twk::TwkStandardColumnProvider::kId},
        {u"File.Hash.Md5", twk::TwkHashColumnProvider::kId},  // also in the schema: the earlier one wins
        {u"File.ID3.Length", twk::TwkID3ColumnProvider::kId},
        {u"File.Exif.FocalLength", twk::TwkExifColumnProvider::kId},
        {u"File.Exif.GPS.Altitude", twk::TwkExifGPSColumnProvider::kId},
        {u"Feed.Title", twk::TwkFeedColumnProvider::kId},
        {u"SmileVideo.Rank", twk::TwkSmileVideoColumnProvider::kId},
        {u"File.Size.kbyte", twk::TwkDefaultColumnProvider::kId},
        {u"File.Thumb.Count", twk::TwkDefaultColumnProvider::kId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.key));
        TwkXColumnProvider* provider = server.GetSupportProvider(c.key);
        ASSERT_NE(provider, nullptr);
        void* same = nullptr;
        // The query for a class's own id tells which provider was handed out, as the interface
        // pointer alone does not.
        EXPECT_EQ(provider->QueryInterface(c.id, &same), S_OK);
        // A successful query took a second reference on the same object. This gives it back, and
        // the next line gives back the one from GetSupportProvider.
        if (same) provider->Release();
        provider->Release();
    }
    // Even with the default provider last in line, a key outside the schema finds nobody, so
    // callers have to expect null.
    EXPECT_EQ(server.GetSupportProvider(u"File.Nothing"), nullptr);
    server.Term();
}

TEST_F(ColumnProvidersTest, ComparisonsOrderByTheColumnsRules)
{
    const int32_t min = std::numeric_limits<int32_t>::min();
    const int32_t max = std::numeric_limits<int32_t>::max();
    // Compare may return a number of any size, so the checks reduce it to its sign.
    auto sign = [](int n) { return (n > 0) - (n < 0); };
    // 28/10 and 14/5 tie at 2.8, and 4000/100 beats 399/10 because 40 is more than 39.9. The times
    // 0x200 and 0x1FF have the low bytes 00 and FF, so comparing bytes from the low end would
    // reverse them. sm10 goes before sm9 because the two compare as text. Columns out of range,
    // such as exif 30, compare equal.
    const struct {
        TwkXColumnProvider* provider;
        int32_t column;
        qzValue a, b;
        int order;
    } cases[] = {
        // Digests as text, case-sensitive.
        {p_.hash.get(), 1, Wide(u"0a"), Wide(u"a0"), -1},
        {p_.hash.get(), 1, Wide(u"B"), Wide(u"a"), -1},
        {p_.hash.get(), 1, Wide(u"ab"), qzValue(), -1},  // values before empty cells
        {p_.feed.get(), 0, Wide(u"x"), Wide(u"x"), 0},
        // Rationals by their quotients, whatever their signs and sizes.
        {p_.exif.get(), 10, Rational(1, 3), Rational(1, 2), -1},
        {p_.exif.get(), 10, Rational(-1, 1, true), Rational(0, 1), -1},
        {p_.exif.get(), 16, Rational(min, -1, true), Rational(max, 1, true), 1},
        {p_.exif.get(), 12, Rational(28, 10), Rational(14, 5), 0},
        // Signed 32-bit columns without overflow.
        {p_.exif.get(), 27, Int(min), Int(max), -1},
        {p_.exif.get(), 9, Int(max), Int(min), 1},
        {p_.exif.get(), 1, Wide(u"Canon"), Wide(u"Nikon"), -1},
        {p_.exif.get(), 30, Int(1), Int(2), 0},
        {p_.gps.get(), 3, Rational(4000, 100), Rational(399, 10), 1},
        {p_.gps.get(), 0, Block({"\x02\x02\0\0", 4}), Block({"\x02\x03\0\0", 4}), -1},
        {p_.id3.get(), 5, UInt(3600), UInt(3599), 1},
        {p_.id3.get(), 0, Int(-1), UInt(0), -1},
        {p_.id3.get(), 11, UInt(1), UInt(2), 0},
        // A time whose low byte is greater still sorts by the time.
        {p_.smile.get(), 8, Time(0x200), Time(0x1FF), 1},
        {p_.smile.get(), 4, Int(min), Int(max), -1},
        {p_.smile.get(), 0, Wide(u"sm10"), Wide(u"sm9"), -1},
        // The default provider: texts without regard to case, numbers by value.
        {p_.fallback.get(), 0, Wide(u"abc"), Wide(u"ABD"), -1},
        {p_.fallback.get(), 0, Wide(u"abc"), Wide(u"ABC"), 0},
        {p_.fallback.get(), 0, Int(min), Int(max), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.provider->GetName()) + " " + std::to_string(c.column));
        EXPECT_EQ(sign(c.provider->Compare(c.column, c.a, c.b)), c.order);
        // Swapping the arguments must flip the sign and keep a tie a tie; this also checks from
        // both sides that an empty cell goes last.
        EXPECT_EQ(sign(c.provider->Compare(c.column, c.b, c.a)), -c.order);
    }
}

// Values of every kind a column can meet, rationals and extreme numbers included.
std::vector<qzValue> RandomValues(std::mt19937& rng, size_t count)
{
    // The small pools make ties frequent, and ties are where an inconsistent comparison shows: if
    // a ties with b and b with c, then a must tie with c.
    const std::u16string words[] = {u"a", u"A", u"b", u"B", u"ab", u""};
    const int32_t ints[] = {std::numeric_limits<int32_t>::min(), -1, 0, 1, std::numeric_limits<int32_t>::max()};
    std::vector<qzValue> values;
    for (size_t i = 0; i < count; ++i) {
        switch (rng() % 9) {
        case 0: values.emplace_back(); break;
        case 1: values.push_back(Int(ints[rng() % std::size(ints)])); break;
        case 2: values.push_back(UInt(static_cast<uint32_t>(rng() % 4))); break;
        case 3: values.push_back(Of(&qzValue::SetDouble, (rng() % 9) / 2.0 - 2)); break;
        case 4: values.push_back(Wide(words[rng() % std::size(words)])); break;
        // The pool holds 0 and -1, so zero denominators and the smallest integer over -1 can come
        // up as well.
        case 5: values.push_back(Rational(ints[rng() % std::size(ints)], ints[rng() % std::size(ints)], rng() % 2)); break;
        // The offsets are 0, 0xFF and 0x1FE. kTicks ends in a zero byte, so the low bytes are 00,
        // FF and FE: the latest time has a smaller low byte than the middle one, which would trip
        // a comparison by bytes.
        case 6: values.push_back(Time(kTicks + (rng() % 3) * 0xFF)); break;
        case 7: values.push_back(Block(rng() % 2 ? "0220" : "0210")); break;
        default: values.push_back(Of(&qzValue::SetBool, rng() % 2 == 0)); break;
        }
    }
    return values;
}

TEST_F(ColumnProvidersTest, CompareIsAStrictWeakOrderOnEveryColumn)
{
    // The fixed seed gives the same random sequence on each run, so a failure can be repeated.
    std::mt19937 rng(36);
    const std::vector<qzValue> values = RandomValues(rng, 30);
    for (TwkXColumnProvider* provider : p_.All()) {
        // Runs from -1 through the count itself, and at least through 20, so columns out of range
        // are checked too. The default provider reports 0 columns and is covered by the 20.
        for (int32_t column = -1; column <= std::max(provider->GetColumnCount(), 20); ++column) {
            SCOPED_TRACE(platform::Utf16ToUtf8(provider->GetName()) + " " + std::to_string(column));
            // The values are of mixed kinds whatever the column expects. Standard sorting has
            // undefined behaviour when its comparison is not a strict weak order, so a column has
            // to place even values it cannot show.
            twk_test::ExpectStrictWeakOrder(provider, column, values);
        }
    }
}

}  // namespace
