/*
 * Tests how EXIF data becomes the values shown for an item, in two stages. The ExifValues tests
 * call MakeValue on a map of hand-made raw values, which covers GPS texts, comment character sets,
 * altitude signs, odd rationals and dates without any file. The ExifJobTest tests install the
 * provider in a server, write JPEGs with exiftool and ask for values with an immediate query, so
 * the job reads the file, stores File.Exif.raw values on the item and marks the names as done.
 * Those tests skip themselves if exiftool is missing, except the last one, which needs no photo.
 */
#include "info/query/TwkQueryInfoExifJob.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "info/provider/TwkColumnProviders.h"
#include "info/provider/TwkItemExifInfoProvider.h"
#include "info/provider/exif_test_values.h"
#include "libqz/qzRefPtr.h"
#include "info/query/provider_needs.h"
#include "libqz/qzExifReader.h"
#include "platform/text/utf.h"
#include "platform/time/filetime.h"
#include "support/test_util.h"
#include "support/time_zone.h"
#include "support/tool_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkPropertyMap.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"
#include "core/base/TwkUtil_DateTime.h"
#include "core/sys/TwkUtil_Item.h"

namespace {

namespace fs = std::filesystem;
using libqz::qzExifRational;
using libqz::qzValue;
using twk::TwkItemExifInfoProvider;
using twk::TwkQueryInfo;
using twk_test::InstalledServer;
using twk_test::TestItem;

// 2009-03-05 08:30:00 UTC, 17:30 in Tokyo.
constexpr uint64_t kTicks = 128807154000000000ull;

using twk_test::Block;
using twk_test::Rational;

using RawMap = std::map<std::u16string, qzValue>;

// MakeValue over a map of raw values: the text, or "<code>" for a failure, "<blob n>" for a blob.
std::u16string Made(const RawMap& raw, const std::u16string& name, qzValue* value = nullptr)
{
    // Stands in for the item's stored values: false means that the raw value is absent, which
    // MakeValue has to tell from one that is present but malformed.
    const TwkItemExifInfoProvider::RawLookup lookup = [&raw](const std::u16string& n, qzValue& v) {
        const auto it = raw.find(n);
        if (it == raw.end()) return false;
        v = it->second;
        return true;
    };
    qzValue out;
    const HRESULT hr = TwkItemExifInfoProvider::MakeValue(name, lookup, out);
    if (value) *value = out;
    // Failures become text so that one string comparison covers both outcomes; "<80001003>" is
    // what the tests expect where no value can be made.
    if (hr < 0) return libqz::qzFormat(u"<%08X>", static_cast<uint32_t>(hr));
    if (out.GetKind() == qzValue::kBlob) return libqz::qzFormat(u"<blob %u>", out.GetSize());
    return std::u16string(out.WideStringView());
}

// Component tells how many parts a coordinate has: three give degrees, minutes and seconds, two
// give degrees and minutes. Parts are cut to whole numbers, not rounded: 3160/100 seconds show as
// 31, 4455/100 minutes as 44 and 5699/100 seconds as 56.
TEST(ExifValues, GpsTextsFromTheRawRationals)
{
    RawMap raw = {
        {u"File.Exif.raw.GPS.Latitude.Component", twk_test::IntValue(3)},
        {u"File.Exif.raw.GPS.Latitude.d", Rational(35, 1)},
        {u"File.Exif.raw.GPS.Latitude.m", Rational(39, 1)},
        {u"File.Exif.raw.GPS.Latitude.s", Rational(3160, 100)},
        {u"File.Exif.raw.GPS.LatitudeRef", Block({"N\0", 2})},
        {u"File.Exif.raw.GPS.Longitude.Component", twk_test::IntValue(2)},
        {u"File.Exif.raw.GPS.Longitude.d", Rational(139, 1)},
        {u"File.Exif.raw.GPS.Longitude.m", Rational(4455, 100)},
        {u"File.Exif.raw.GPS.LongitudeRef", Block({"E\0", 2})},
        {u"File.Exif.raw.GPS.TimeStamp.h", Rational(12, 1)},
        {u"File.Exif.raw.GPS.TimeStamp.m", Rational(34, 1)},
        {u"File.Exif.raw.GPS.TimeStamp.s", Rational(5699, 100)},
        {u"File.Exif.raw.GPS.ImageDirection", Rational(18050, 100)},
        {u"File.Exif.raw.GPS.ImageDirectionRef", Block({"T\0", 2})},
    };
    EXPECT_EQ(Made(raw, u"File.Exif.GPS.Latitude.String"), u"35 39 31 (DMS) N");
    EXPECT_EQ(Made(raw, u"File.Exif.GPS.Longitude.String"), u"139 44 (DM) E");
    EXPECT_EQ(Made(raw, u"File.Exif.GPS.TimeStamp.String"), u"12 34 56");
    EXPECT_EQ(Made(raw, u"File.Exif.GPS.ImageDirection.String"), u"180 T");

    // Without a reference no letter; an empty or zero reference block counts as none.
    raw.erase(u"File.Exif.raw.GPS.LatitudeRef");
    EXPECT_EQ(Made(raw, u"File.Exif.GPS.Latitude.String"), u"35 39 31 (DMS)");
    raw[u"File.Exif.raw.GPS.LongitudeRef"] = Block("");
    EXPECT_EQ(Made(raw, u"File.Exif.GPS.Longitude.String"), u"139 44 (DM)");
    raw[u"File.Exif.raw.GPS.ImageDirectionRef"] = Block({"\0\0", 2});
    EXPECT_EQ(Made(raw, u"File.Exif.GPS.ImageDirection.String"), u"180");
    // A count without the rationals gives the empty text; no count at all, no value.
    raw.erase(u"File.Exif.raw.GPS.Latitude.m");
    EXPECT_EQ(Made(raw, u"File.Exif.GPS.Latitude.String"), u"");
    raw.erase(u"File.Exif.raw.GPS.Latitude.Component");
    EXPECT_EQ(Made(raw, u"File.Exif.GPS.Latitude.String"), u"<80001003>");
    raw.erase(u"File.Exif.raw.GPS.TimeStamp.m");
    // The time stamp has no count to consult, so a missing part means no value, whereas a
    // coordinate with a count but a missing part gives the empty text.
    EXPECT_EQ(Made(raw, u"File.Exif.GPS.TimeStamp.String"), u"<80001003>");
}

// File.Exif.Comments starts with an eight-byte character code that selects the decoding and is not
// shown, while File.Exif.Comment is bare text. Blocks with zero bytes inside are built with an
// explicit length, since a plain literal would end at the first zero: "UNICODE\0" would lose its
// eighth byte. A block shorter than eight bytes, or one with an unknown code, is shown whole.
TEST(ExifValues, CommentsAreDecodedByTheirCharacterSets)
{
    const std::string nihongo = "日本語のコメント";
    const std::string utf16le("\xE5\x65\x2C\x67\x9E\x8A\x6E\x30\xB3\x30\xE1\x30\xF3\x30\xC8\x30", 16);
    const std::string utf16be("\x65\xE5\x67\x2C\x8A\x9E\x30\x6E\x30\xB3\x30\xE1\x30\xF3\x30\xC8", 16);
    const std::string sjis = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x52\x83\x81\x83\x93\x83\x67";
    const struct {
        const char* what;
        const char16_t* name;
        std::string block;
        const char* text;
    } cases[] = {
        {"utf-8 comment", u"File.Exif.Comment", nihongo, "日本語のコメント"},
        {"cp932 comment", u"File.Exif.Comment", sjis, "日本語のコメント"},
        {"ascii comment", u"File.Exif.Comment", "line1\nline2", "line1\nline2"},
        {"comment ends at a zero byte", u"File.Exif.Comment", std::string("ab\0cd", 5), "ab"},
        {"unicode little endian", u"File.Exif.Comments", std::string("UNICODE\0", 8) + utf16le, "日本語のコメント"},
        {"unicode big endian", u"File.Exif.Comments", std::string("UNICODE\0", 8) + utf16be, "日本語のコメント"},
        {"unicode with ascii", u"File.Exif.Comments", std::string("UNICODE\0H\0i\0!\0", 14), "Hi!"},
        {"unicode big endian ascii", u"File.Exif.Comments", std::string("UNICODE\0\0H\0i\0\0\0x", 16), "Hi"},
        {"ascii", u"File.Exif.Comments", std::string("ASCII\0\0\0plain text", 18), "plain text"},
        {"ascii holding utf-8", u"File.Exif.Comments", std::string("ASCII\0\0\0", 8) + nihongo, "日本語のコメント"},
        {"undefined holding cp932", u"File.Exif.Comments", std::string(8, '\0') + sjis, "日本語のコメント"},
        {"undefined padded", u"File.Exif.Comments", std::string(8, '\0') + std::string("abc\0\0\0", 6), "abc"},
        {"jis", u"File.Exif.Comments", std::string("JIS\0\0\0\0\0\x46\x7C\x4B\x5C", 12), "日本"},
        {"jis with escapes", u"File.Exif.Comments", std::string("JIS\0\0\0\0\0\x1B$B\x46\x7C\x1B(Bx", 17), "日x"},
        {"no code", u"File.Exif.Comments", "short", "short"},
        {"unknown code", u"File.Exif.Comments", "XYZ12345abc", "XYZ12345abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The two public names differ by one letter and read different raw keys, so each case has
        // to fill the key that belongs to its name. Comparing through a string view compares the
        // characters, not the pointers.
        const std::u16string raw = c.name == std::u16string_view(u"File.Exif.Comment") ? u"File.Exif.raw.Comment" : u"File.Exif.raw.Comments";
        const RawMap map = {{raw, Block(c.block)}};
        EXPECT_EQ(platform::Utf16ToUtf8(Made(map, c.name)), c.text);
    }
}

// A reference byte of 1 flips the sign of the altitude instead of forcing a minus, so a signed -3
// below sea level becomes 3. The negated result has to fit signed 32-bit numbers: 4294967295 is
// limited to -2147483647, and 3000000000/3000000000 still has to read as -1.
TEST(ExifValues, AnAltitudeBelowSeaLevelIsNegative)
{
    const struct {
        const char* what;
        qzValue altitude;
        std::string ref;  // empty: no reference
        double value;
    } cases[] = {
        {"above", Rational(125, 10), std::string(1, '\0'), 12.5},
        {"below", Rational(125, 10), std::string(1, '\1'), -12.5},
        {"no reference", Rational(125, 10), "", 12.5},
        {"signed below", Rational(-3, 1, true), std::string(1, '\1'), 3.0},
        {"largest unsigned below", Rational(0xFFFFFFFFu, 1), std::string(1, '\1'), -2147483647.0},
        {"large denominator below", Rational(3000000000u, 3000000000u), std::string(1, '\1'), -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawMap map = {{u"File.Exif.raw.GPS.Altitude", c.altitude}};
        if (!c.ref.empty()) map[u"File.Exif.raw.GPS.AltitudeRef"] = Block(c.ref);
        qzValue made;
        // The result is again a 12-byte rational block, so the column code can treat it like an
        // unmodified altitude. ASSERT, because the lines below read the value.
        ASSERT_EQ(Made(map, u"File.Exif.GPS.Altitude", &made), u"<blob 12>");
        qzExifRational r;
        ASSERT_TRUE(TwkItemExifInfoProvider::RationalOf(made, r));
        EXPECT_NEAR(r.ToDouble(), c.value, 1e-6);
    }
}

// A photo can carry any bits in these fields. Zero denominators and values of the wrong kind count
// as 0, quotients are cut toward zero (-7/2 gives -3), and results beyond 32 bits are held at the
// limit.
TEST(ExifValues, CraftedRationalsAndBlocksNeverTrapOrOverread)
{
    const struct {
        qzValue value;
        int32_t whole;
    } rationals[] = {
        {Rational(INT32_MIN, -1, true), INT32_MAX},  // the one signed quotient that overflows 32 bits
        {Rational(INT32_MIN, 1, true), INT32_MIN},
        {Rational(-7, 2, true), -3},  // toward zero
        {Rational(7, -2, true), -3},
        {Rational(0xFFFFFFFFu, 1), INT32_MAX},  // unsigned, clamped
        {Rational(0xFFFFFFFFu, 0xFFFFFFFFu), 1},
        {Rational(5, 0), 0},
        {Rational(5, 0, true), 0},
        {Block("\x00\x00\x00\x00\x05\x00\x00\x00"), 0},  // 8 bytes: no rational
        {twk_test::IntValue(5), 0},
        {qzValue(), 0},
    };
    for (const auto& c : rationals) EXPECT_EQ(TwkItemExifInfoProvider::RationalWhole(c.value), c.whole);

    const RawMap raw = {
        {u"File.Exif.raw.GPS.TimeStamp.h", Rational(INT32_MIN, -1, true)},
        {u"File.Exif.raw.GPS.TimeStamp.m", Block("ab")},
        {u"File.Exif.raw.GPS.TimeStamp.s", Rational(1, 0)},
        {u"File.Exif.raw.CameraMake", Block("Canon")},            // no terminator: stops at the end
        {u"File.Exif.raw.CameraModel", Block({"EOS\0junk", 8})},  // stops at the first zero
        {u"File.Exif.raw.Software", Block("")},
        {u"File.Exif.raw.Copyright", twk_test::WideValue(u"not a block")},
        {u"File.Exif.raw.Comment", Block("line\n\xE9")},
        {u"File.Exif.raw.DateTime", Block("2009:03")},
        {u"File.Exif.raw.FNumber", Rational(28, 10)},
        {u"File.Exif.raw.Flash", twk_test::IntValue(16)},
    };
    // The hour is INT32_MIN / -1, which is 2147483648 and is held at 2147483647. The two-byte
    // minute block and the 1/0 second count as 0: a part that is present but unusable does not
    // fail the text, as a missing one would.
    EXPECT_EQ(Made(raw, u"File.Exif.GPS.TimeStamp.String"), u"2147483647 0 0");
    EXPECT_EQ(Made(raw, u"File.Exif.CameraMake"), u"Canon");
    EXPECT_EQ(Made(raw, u"File.Exif.CameraModel"), u"EOS");
    EXPECT_EQ(Made(raw, u"File.Exif.Software"), u"");
    // Text fields accept byte blocks; a value already stored as a wide string is not taken.
    EXPECT_EQ(Made(raw, u"File.Exif.Copyright"), u"<80001003>");
    // A lone 0xE9 is neither UTF-8 nor a whole CP932 character.
    EXPECT_EQ(Made(raw, u"File.Exif.Comment"), u"line\n\uFFFD");
    // Only raw.Comment is in the map, so this shows that one comment does not stand in for the
    // other.
    EXPECT_EQ(Made(raw, u"File.Exif.Comments"), u"<80001003>");
    EXPECT_EQ(Made(raw, u"File.Exif.DateTime"), u"<80001003>") << "a short date block is no date";
    // Anything else is the raw value as it is: the rational block for its column.
    qzValue fnumber;
    EXPECT_EQ(Made(raw, u"File.Exif.FNumber", &fnumber), u"<blob 12>");
    // All 12 bytes are unchanged, so 28/10 is not reduced to 14/5 and the column can show the
    // fraction as the camera wrote it.
    EXPECT_EQ(std::memcmp(fnumber.GetBlob(), raw.at(u"File.Exif.raw.FNumber").GetBlob(), 12), 0);
    qzValue flash;
    // The returned text is ignored because the value is a number; its kind and content are checked
    // instead.
    Made(raw, u"File.Exif.Flash", &flash);
    EXPECT_EQ(flash.GetKind(), qzValue::kInt32);
    EXPECT_EQ(flash.ToInt32(), 16);
    EXPECT_EQ(Made(raw, u"File.Exif.Width"), u"<80001003>");
}

TEST(ExifValues, DateBlockBecomesALocalFileTime)
{
    // The date block names no time zone and is read as local time. With the zone fixed to Tokyo,
    // 17:30 is 08:30 UTC, which is kTicks; without it the result would depend on the machine.
    twk_test::ScopedTimeZone zone("Asia/Tokyo");
    // The block is 20 bytes: 19 characters of date and time and the closing zero.
    const RawMap raw = {{u"File.Exif.raw.DateTime", Block({"2009:03:05 17:30:00\0", 20})}};
    qzValue date;
    ASSERT_EQ(Made(raw, u"File.Exif.DateTime", &date), u"<blob 8>");
    FILETIME ft;
    ASSERT_TRUE(twk::util::FileTimeOfBlob(date, &ft));
    EXPECT_EQ(platform::FileTimeToTicks(ft), kTicks);
    // The variants of the date key are not made here.
    EXPECT_EQ(Made(raw, u"File.Exif.DateTime.string"), u"<80001003>");
}

// The EXIF provider and job on a query-info server, over items whose file and name the test chooses.
class ExifJobTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The core is attached before the server is built and detached after the server is gone,
        // so the provider does not run without the settings in sys_.
        twk::AttachCore(&sys_, &state_);
        road_ = std::make_unique<InstalledServer>(std::vector<twk::TwkXItemInfoProvider*>{provider_.get()});
    }
    void TearDown() override
    {
        road_.reset();
        twk::AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
    }

    // A JPEG with EXIF and GPS values written by exiftool; empty when exiftool is missing.
    fs::path MakePhoto(const std::string& name)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(10, 120, 200));
        const fs::path path = dir() / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "JPG"));
        // Any exit code but 0 gives the empty path, on which the callers skip their test. With
        // -overwrite_original exiftool leaves no backup copy in the directory, and the "#" after
        // Flash passes 16 as a raw number.
        const auto run = twk_test::RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Canon", "-Model=EOS 5D",
                                            "-Software=Tarn 1.0", "-Copyright=K. Tarn", "-ExifVersion=0220",
                                            "-DateTimeOriginal=2009:03:05 17:30:00", "-FocalLength=35",
                                            "-FNumber=2.8", "-ApertureValue=3", "-ExifIFD:Flash#=16", "-ISO=200",
                                            "-GPSVersionID=2 2 0 0", "-GPSLatitude=35 39 31.6", "-GPSLatitudeRef=N",
                                            "-GPSLongitude=139 44 55", "-GPSLongitudeRef=E",
                                            "-GPSTimeStamp=12:34:56", "-GPSImgDirection=90",
                                            "-GPSImgDirectionRef=T", "-GPSMapDatum=WGS-84", "-GPSAltitude=40",
                                            path.string()});
        if (run.exitCode != 0) return {};
        return path;
    }

    // The file that is read and the name that is shown are set apart, so a test can pair a .tmp
    // file with a .jpg name. With an empty name, File.Name is not set at all. The caller takes the
    // returned item into a qzRefPtr.
    static TestItem* Item(const fs::path& file, const std::u16string& name, uint32_t id = 7)
    {
        TestItem* item = TestItem::Make(id);
        item->Answer(u"Private.LocalName.Temp", S_OK, twk_test::WideValue(platform::Utf8ToUtf16(file.string())));
        if (!name.empty()) item->SetInfo(u"File.Name", twk_test::WideValue(name));
        return item;
    }

    // The value with the job run here, as a view that needs it at once would ask.
    static qzValue Ask(TestItem* item, const std::u16string& name, HRESULT* result = nullptr)
    {
        TwkQueryInfo q;
        q.QueryInfoImmediate(name, item);
        if (result) *result = q.result;
        // A failed query gives an empty value; callers that care which failure it was pass result.
        return q.result >= 0 ? q.value : qzValue();
    }
    static std::u16string Text(TestItem* item, const std::u16string& name)
    {
        const qzValue v = Ask(item, name);
        return v.GetKind() == qzValue::kWideString ? std::u16string(v.WideStringView()) : u"<none>";
    }

    // The 27 names and "File.Exif" are done; the raw values are present or not.
    static void ExpectMarked(TestItem* item, bool cacheable)
    {
        // The job marks these names as done even where the file had no value for them. That lets a
        // later question end as not found instead of starting the job again.
        for (const char16_t* name : twk::TwkQueryInfoExifJob::kMarkedNames) {
            EXPECT_EQ(twk::util::GetPropertyInt(item, name), 1) << platform::Utf16ToUtf8(name);
            EXPECT_EQ(item->HasProperty(std::u16string(name) + u".Cacheable"), cacheable) << platform::Utf16ToUtf8(name);
        }
        EXPECT_EQ(twk::util::GetPropertyInt(item, u"File.Exif"), 1);
    }

    twk::TwkSys sys_;
    twk::TwkPropertyMap state_;
    libqz::qzRefPtr<TwkItemExifInfoProvider> provider_{QZ_NEW(TwkItemExifInfoProvider)};
    // Declared last, so it is destroyed before the provider and the core objects that it uses.
    std::unique_ptr<InstalledServer> road_;
};

TEST_F(ExifJobTest, PhotoGivesTheRawValuesAndThePublicTexts)
{
    twk_test::ScopedTimeZone zone("Asia/Tokyo");
    const fs::path photo = MakePhoto("photo.jpg");
    if (photo.empty()) GTEST_SKIP() << "exiftool is not installed (scripts/packages.txt)";
    libqz::qzRefPtr<TestItem> item(Item(photo, u"photo.jpg"));

    EXPECT_EQ(Text(item.get(), u"File.Exif.GPS.Latitude.String"), u"35 39 31 (DMS) N");
    // Checked after a single question: one run of the job has marked all the names, and the
    // questions below are answered from what it stored.
    ExpectMarked(item.get(), true);
    EXPECT_EQ(Text(item.get(), u"File.Exif.GPS.Longitude.String"), u"139 44 55 (DMS) E");
    EXPECT_EQ(Text(item.get(), u"File.Exif.GPS.TimeStamp.String"), u"12 34 56");
    EXPECT_EQ(Text(item.get(), u"File.Exif.GPS.ImageDirection.String"), u"90 T");
    EXPECT_EQ(Text(item.get(), u"File.Exif.CameraMake"), u"Canon");
    EXPECT_EQ(Text(item.get(), u"File.Exif.CameraModel"), u"EOS 5D");
    EXPECT_EQ(Text(item.get(), u"File.Exif.Software"), u"Tarn 1.0");
    EXPECT_EQ(Text(item.get(), u"File.Exif.Copyright"), u"K. Tarn");
    FILETIME ft;
    ASSERT_TRUE(twk::util::FileTimeOfBlob(Ask(item.get(), u"File.Exif.DateTime"), &ft));
    EXPECT_EQ(platform::FileTimeToTicks(ft), kTicks);

    // The raw keys as the reader wrote them, the derived aperture with its "=".
    const qzValue aperture = Ask(item.get(), u"File.Exif.raw.=ApertureFNumber");
    ASSERT_EQ(aperture.GetKind(), qzValue::kDouble);
    EXPECT_NEAR(aperture.ToDouble(), 3.0, 0.01);  // 2 to the half of the APEX value: the F-number
    const qzValue focal = Ask(item.get(), u"File.Exif.FocalLength");
    qzExifRational r;
    ASSERT_TRUE(TwkItemExifInfoProvider::RationalOf(focal, r));
    EXPECT_EQ(r.numerator, 35u);
    EXPECT_EQ(r.denominator, 1u);
    const qzValue version = Ask(item.get(), u"File.Exif.Version");
    ASSERT_EQ(version.GetKind(), qzValue::kBlob);
    // The version is four characters without a closing zero, so the string is built from the
    // block's size.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(version.GetBlob()), version.GetSize()), "0220");
    EXPECT_EQ(Ask(item.get(), u"File.Exif.ISOEquivalent").ToInt32(), 200);
    EXPECT_EQ(Ask(item.get(), u"File.Exif.Flash").ToInt32(), 16);
    for (const char16_t* raw : {u"File.Exif.raw.GPS.Latitude.d", u"File.Exif.raw.GPS.Altitude", u"File.Exif.raw.Flash",
                                u"File.Exif.raw.GPS.MapDatum", u"File.Exif.raw.GPS.Version"}) {
        // HasInfo looks at what is already on the item, so this proves that the job stored the raw
        // values and not that asking for them made them.
        EXPECT_TRUE(item->HasInfo(raw)) << platform::Utf16ToUtf8(raw);
        // Every stored value, GPS included, is offered to the cache.
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), std::u16string(raw) + u".Cacheable"), 0);
    }
    // A name the file did not carry is absent, not pending.
    HRESULT result = S_OK;
    // The job is done by now, so a name without a value ends as not found and a view can stop
    // waiting for it.
    Ask(item.get(), u"File.Exif.Distance", &result);
    EXPECT_EQ(result, TWK_E_QUERYINFO_NOTFOUND);
}

// Feeds the job's values through the column providers. The same kind of block is shown in
// different ways depending on the key: the focal length as a decimal with its fraction, the
// altitude as a whole number, and the version bytes "0220" as dotted digits.
TEST_F(ExifJobTest, ColumnsShowThePhotosValues)
{
    const fs::path photo = MakePhoto("columns.jpg");
    if (photo.empty()) GTEST_SKIP() << "exiftool is not installed (scripts/packages.txt)";
    libqz::qzRefPtr<TestItem> item(Item(photo, u"columns.jpg"));
    libqz::qzRefPtr<twk::TwkExifColumnProvider> exif(QZ_NEW(twk::TwkExifColumnProvider));
    libqz::qzRefPtr<twk::TwkExifGPSColumnProvider> gps(QZ_NEW(twk::TwkExifGPSColumnProvider));
    const struct {
        twk::TwkXColumnProvider* provider;
        const char16_t* key;
        const char16_t* text;
    } cases[] = {
        {exif.get(), u"File.Exif.FocalLength", u"35.000000 (35/1)"},
        {exif.get(), u"File.Exif.Version", u"0.2.2.0"},
        {exif.get(), u"File.Exif.CameraModel", u"EOS 5D"},
        {exif.get(), u"File.Exif.Flash", u"16"},
        {exif.get(), u"File.Exif.ISOEquivalent", u"200"},
        {gps.get(), u"File.Exif.GPS.Version", u"2.2.0.0"},
        {gps.get(), u"File.Exif.GPS.Latitude.String", u"35 39 31 (DMS) N"},
        {gps.get(), u"File.Exif.GPS.Altitude", u"40"},
        {gps.get(), u"File.Exif.GPS.MapDatum", u"WGS-84"},
    };
    for (const auto& c : cases) {
        std::u16string text;
        EXPECT_EQ(c.provider->GetText(text, c.key, Ask(item.get(), c.key), item.get()), c.text)
            << platform::Utf16ToUtf8(c.key);
    }
}

// What exiftool shows of a photo's comments and altitude, the same as the columns show.
TEST_F(ExifJobTest, CommentsAndAltitudeReadAsExiftoolShowsThem)
{
    if (!twk_test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed (scripts/packages.txt)";
    libqz::qzRefPtr<twk::TwkExifGPSColumnProvider> gps(QZ_NEW(twk::TwkExifGPSColumnProvider));
    // The comment goes through a file because exiftool's "<=" takes the value from it byte for
    // byte; as an argument the CP932 bytes would depend on how exiftool reads its command line.
    const fs::path cp932 = WriteFile("comment.txt", "\x83\x81\x83\x82\x81\x46\x95\x78\x8E\x6D\x8E\x52");  // メモ：富士山
    uint32_t id = 1;
    // II is little endian and MM big endian. The byte order of the EXIF block affects its numbers
    // and the UTF-16 user comment, so both are run.
    for (const char* order : {"II", "MM"}) {
        SCOPED_TRACE(order);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::gray);
        const fs::path utf8 = dir() / (std::string(order) + "-utf8.jpg");
        const fs::path sjis = dir() / (std::string(order) + "-sjis.jpg");
        ASSERT_TRUE(image.save(QString::fromStdString(utf8.string()), "JPG"));
        ASSERT_TRUE(image.save(QString::fromStdString(sjis.string()), "JPG"));
        auto run = twk_test::RunTool({"exiftool", "-q", "-overwrite_original", std::string("-ExifByteOrder=") + order,
                                      "-UserComment=日本語のコメント", "-Comment=湖畔にて", "-GPSAltitude=12.5",
                                      "-GPSAltitudeRef=Below Sea Level", utf8.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        run = twk_test::RunTool({"exiftool", "-q", "-overwrite_original", std::string("-ExifByteOrder=") + order,
                                 "-UserComment=plain", "-Comment<=" + cp932.string(), sjis.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Asks exiftool itself first, to prove that the photo holds what the test means to write.
        // With -s3 it prints bare values and with -n plain numbers, and the composite altitude has
        // the reference already applied as a sign.
        run = twk_test::RunTool({"exiftool", "-s3", "-n", "-UserComment", "-Comment", "-Composite:GPSAltitude", utf8.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "日本語のコメント\n湖畔にて\n-12.5\n");

        libqz::qzRefPtr<TestItem> item(Item(utf8, u"photo.jpg", id++));
        EXPECT_EQ(platform::Utf16ToUtf8(Text(item.get(), u"File.Exif.Comments")), "日本語のコメント");
        EXPECT_EQ(platform::Utf16ToUtf8(Text(item.get(), u"File.Exif.Comment")), "湖畔にて");
        qzExifRational r;
        ASSERT_TRUE(TwkItemExifInfoProvider::RationalOf(Ask(item.get(), u"File.Exif.GPS.Altitude"), r));
        EXPECT_DOUBLE_EQ(r.ToDouble(), -12.5);
        std::u16string text;
        // The stored value is exactly -12.5; the column cuts it toward zero, which gives -12 and
        // not -13.
        EXPECT_EQ(gps->GetText(text, u"File.Exif.GPS.Altitude", Ask(item.get(), u"File.Exif.GPS.Altitude"), item.get()), u"-12");

        libqz::qzRefPtr<TestItem> other(Item(sjis, u"other.jpg", id++));
        EXPECT_EQ(platform::Utf16ToUtf8(Text(other.get(), u"File.Exif.Comments")), "plain");
        EXPECT_EQ(platform::Utf16ToUtf8(Text(other.get(), u"File.Exif.Comment")), "メモ：富士山");
    }
}

// The extension of the item's name decides whether the file is read, whatever its case, and the
// local path's extension counts when the item has no name. So photo.jpg shown as "photo.txt" is
// not read, while a .tmp copy shown as a .jpg is.
TEST_F(ExifJobTest, TheItemsNameTellsAJpegAndOtherFilesEndMarkedWithoutValues)
{
    const fs::path photo = MakePhoto("photo.jpg");
    if (photo.empty()) GTEST_SKIP() << "exiftool is not installed (scripts/packages.txt)";
    const fs::path copy = dir() / "Twk1A2B.tmp";
    fs::copy_file(photo, copy);
    const fs::path notJpeg = WriteFile("fake.jpg", "GIF89a not a jpeg at all");
    const fs::path fifo = dir() / "pipe.jpg";
    // Opening a pipe that nobody writes to would normally block, so a job that did not check the
    // file's type first would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        fs::path file;
        std::u16string name;
        bool read;
    } cases[] = {
        {copy, u"inside_an_archive.jpg", true},  // a temporary copy of an archive's entry
        {photo, u"PHOTO.JPEG", true},
        {copy, u"", false},  // no name: the local path's ".tmp" decides
        {photo, u"photo.txt", false},
        {notJpeg, u"fake.jpg", false},
        {fifo, u"pipe.jpg", false},  // never blocks the worker
    };
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.name) + " " + c.file.filename().string());
        libqz::qzRefPtr<TestItem> item(Item(c.file, c.name, id++));
        // launch::async forces a thread of its own. Under the default policy the call could be
        // deferred, and wait_for would then report that instead of measuring the time.
        auto pending = std::async(std::launch::async, [&] { return Text(item.get(), u"File.Exif.CameraMake"); });
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the EXIF job hangs";
        EXPECT_EQ(pending.get(), c.read ? u"Canon" : u"<none>");
        EXPECT_EQ(item->HasInfo(u"File.Exif.raw.FocalLength"), c.read);
        // Files that were not read are marked as well, so they are not tried again whenever a view
        // asks.
        ExpectMarked(item.get(), true);
    }

    // With the EXIF cache off nothing is offered to it.
    sys_.cacheExif = false;
    libqz::qzRefPtr<TestItem> item(Item(photo, u"photo.jpg", 50));
    EXPECT_EQ(Text(item.get(), u"File.Exif.CameraMake"), u"Canon");
    ExpectMarked(item.get(), false);
    EXPECT_FALSE(item->HasProperty(u"File.Exif.raw.FocalLength.Cacheable"));
}

TEST_F(ExifJobTest, NeedsALocalFileOrAnItemIdList)
{
    // A local copy made by a job of its own, still running for one item.
    libqz::qzRefPtr<twk_test::FakeProvider> copies(twk_test::FakeProvider::Make(u"Private.LocalName.Temp"));
    // The old server is taken down first; assigning directly would build the new one while the old
    // one is still installed.
    road_.reset();
    road_ = std::make_unique<InstalledServer>(std::vector<twk::TwkXItemInfoProvider*>{copies.get(), provider_.get()});

    twk_test::ExpectNeedsLocalFileOrItemIdList(u"File.Exif.GPS.Latitude.String", u"File.Exif");

    // An item-id list without a local file: the job runs, finds no file, and ends done.
    libqz::qzRefPtr<TestItem> shell(TestItem::Make(2));
    // Done without a value: the attempt to make a local copy has ended and there is no file, so
    // the job does not wait for one.
    shell->SetProperty(u"Private.LocalName.Temp", 1);
    shell->Answer(u"File.FullItemIdList", S_OK, twk_test::WideValue(u"ids"));
    HRESULT result = S_OK;
    Ask(shell.get(), u"File.Exif.CameraMake", &result);
    // The item-id list is enough to start the job, and with no file to read it ends as not found,
    // not as pending.
    EXPECT_EQ(result, TWK_E_QUERYINFO_NOTFOUND);
    EXPECT_EQ(twk::util::GetPropertyInt(shell.get(), u"File.Exif"), 1);
    // No raw value was marked, since nothing was read; just the shared File.Exif state shows that
    // the job ran.
    EXPECT_FALSE(shell->HasProperty(u"File.Exif.raw.CameraMake"));
}

}  // namespace
