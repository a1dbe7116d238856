/*
 * Builds small JPEG and TIFF images in memory, byte by byte, and checks what the EXIF reader puts
 * in its key-to-value map. The builders nest: entries go into directories, Tiff() lays those out
 * as a block, ExifSegment() wraps the block in a segment and Jpeg() adds the start, the scan and
 * the end. ReadBytes() then runs the reader over the result and returns its success flag, last
 * error and map together. The later tests break these images on purpose or at random, and the last
 * ones use files tagged by exiftool as an independent check. Offsets inside a block count from its
 * "II" or "MM" mark, not from the start of the file.
 */
#include "libqz/qzExifReader.h"

#include "libqz/qzDictException.h"
#include "support/test_util.h"
#include "support/tool_util.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using libqz::qzExifRational;
using libqz::qzExifReader;
using libqz::qzValue;
namespace fs = std::filesystem;

namespace {

// Going through unsigned char keeps a byte above 0x7F from being sign-extended into a unit such as
// 0xFFE3.
std::u16string W(const fs::path& p)
{
    std::u16string out;
    for (unsigned char c : p.string()) out.push_back(c);  // ASCII temp paths
    return out;
}

// Takes the stored size, so a trailing NUL is part of the result. Expected strings therefore carry
// an explicit length, such as 6 for "Canon" and its NUL.
std::string Blob(const qzValue& v) { return std::string(reinterpret_cast<const char*>(v.GetBlob()), v.GetSize()); }

double Rational(const qzExifReader& r, const std::string& key)
{
    return qzExifRational::FromValue(r.GetValue(key)).ToDouble();
}

// ---- A byte builder for JPEG headers and TIFF directories.

struct Bytes {
    // True writes the most significant byte first ("MM"), false the least significant first
    // ("II").
    bool motorola = false;
    std::string s = {};
    // Returns the object itself, so that the wider writers can be chained from this one.
    Bytes& u8(uint8_t v)
    {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    // 0x0112 becomes 01 12 in Motorola order and 12 01 in Intel order.
    Bytes& u16(uint16_t v) { return motorola ? u8(v >> 8).u8(v & 0xFF) : u8(v & 0xFF).u8(v >> 8); }
    // Both the halves and the bytes within them swap, so 8 is written 00 00 00 08 or 08 00 00 00.
    Bytes& u32(uint32_t v) { return motorola ? u16(v >> 16).u16(v & 0xFFFF) : u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& raw(const std::string& b)
    {
        s += b;
        return *this;
    }
};

// One 12-byte directory entry. Tiff() fills the last four bytes from the first of these that
// applies: data, inlineBytes, a single SHORT, or the raw value. A test can thus give a false
// offset by leaving data empty.
struct Entry {
    uint16_t tag, type;
    uint32_t count;
    uint32_t value;                // inline value or offset, when data is empty
    std::string data = {};         // out-of-line data, placed after the directory (offset filled in)
    std::string inlineBytes = {};  // up to 4 bytes written as they are
};

// A TIFF block: header, then directories laid out one after the other, each followed by its data.
// dirs[i].next is the index of the next directory or -1; links are given as offsets in `extra`.
struct Dir {
    // The entries are written in this order, and nothing sorts them by tag.
    std::vector<Entry> entries;
    // Counted from the start of the TIFF block; 0 ends the chain. It is cut to 32 bits when
    // written.
    int64_t nextOffset = 0;  // raw next-directory link
};

// Computes where directory k starts when laid out in order.
std::vector<uint32_t> DirOffsets(const std::vector<Dir>& dirs)
{
    // A directory takes 2 bytes for the count, 12 per entry and 4 for the next link, then its
    // data. One entry without data therefore puts the second directory at 8 + 2 + 12 + 4 = 26, the
    // number written by hand in several tests below. The sums must match the layout in Tiff(), or
    // the links point into the wrong place.
    std::vector<uint32_t> at;
    // The header is 8 bytes: the order mark, the number 42 and the offset of the first directory.
    uint32_t pos = 8;
    for (const Dir& d : dirs) {
        at.push_back(pos);
        pos += 2 + 12 * static_cast<uint32_t>(d.entries.size()) + 4;
        for (const Entry& e : d.entries) pos += static_cast<uint32_t>(e.data.size());
    }
    return at;
}

// The output starts with the header, so the size of the string so far is also the offset of the
// next byte in the block.
std::string Tiff(bool motorola, const std::vector<Dir>& dirs)
{
    Bytes b{motorola};
    b.raw(motorola ? "MM" : "II").u16(42).u32(8);
    for (const Dir& d : dirs) {
        const uint32_t start = static_cast<uint32_t>(b.s.size());
        // Out-of-line data starts right after the next link. With four entries at offset 8 that is
        // 8 + 2 + 48 + 4 = 62.
        uint32_t dataAt = start + 2 + 12 * static_cast<uint32_t>(d.entries.size()) + 4;
        b.u16(static_cast<uint16_t>(d.entries.size()));
        std::string data;
        for (const Entry& e : d.entries) {
            b.u16(e.tag).u16(e.type).u32(e.count);
            if (!e.data.empty()) {
                // The data is collected apart and appended after the link, so its length so far
                // gives the place of this piece.
                b.u32(dataAt + static_cast<uint32_t>(data.size()));
                data += e.data;
            } else if (!e.inlineBytes.empty()) {
                // Values shorter than four bytes sit at the front of the field and are padded with
                // NULs, in both byte orders.
                b.raw((e.inlineBytes + std::string(4, '\0')).substr(0, 4));
            } else if (e.type == 3 && e.count == 1) {
                // A lone SHORT fills the first two bytes of the field. Written as 32 bits, a
                // Motorola 6 would be 00 00 00 06 and read back as 0.
                b.u16(static_cast<uint16_t>(e.value)).u16(0);
            } else {
                b.u32(e.value);
            }
        }
        b.u32(static_cast<uint32_t>(d.nextOffset));
        b.raw(data);
    }
    return b.s;
}

// Numerator first, then denominator, 8 bytes a pair. Signed rationals use the same bytes in two's
// complement, so -1 is passed as 0xFFFFFFFF.
std::string Rationals(bool motorola, std::initializer_list<std::pair<uint32_t, uint32_t>> values)
{
    Bytes b{motorola};
    for (auto [n, d] : values) b.u32(n).u32(d);
    return b.s;
}

std::string Segment(uint8_t marker, const std::string& payload)
{
    // The length counts its own two bytes but not the marker: the payload "icc" gives 5. It is
    // big-endian even when the TIFF block inside is Intel. A payload above 65533 bytes would not
    // fit in the field.
    const size_t len = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(len >> 8), static_cast<char>(len & 0xFF)} +
           payload;
}

// A start-of-frame segment: 8 bits per sample, then height before width, then the component count.
// Three bytes follow for each component: its id, the sampling factors and a table number.
std::string Sof(uint16_t height, uint16_t width, uint8_t components)
{
    std::string p{8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF), static_cast<char>(width >> 8),
                  static_cast<char>(width & 0xFF), static_cast<char>(components)};
    for (int i = 0; i < components; ++i) p += std::string{static_cast<char>(i + 1), 0x11, 0};
    return Segment(0xC0, p);
}

// Wraps the segments between the start mark and a scan header, two bytes of scan data and the end
// mark. The explicit lengths are needed because the literals contain NUL bytes.
std::string Jpeg(const std::string& segments)
{
    return std::string("\xFF\xD8") + segments + Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) +
           std::string("\x12\x34\xFF\xD9", 4);
}

// Six bytes of prefix, two of them NUL, come before the block, and TIFF offsets start after them.
std::string ExifSegment(const std::string& tiff) { return Segment(0xE1, std::string("Exif\0\0", 6) + tiff); }

// A camera-like block in either byte order: IFD0 with make and the EXIF link, the EXIF directory,
// the GPS directory, and IFD1 with the thumbnail fields.
std::string CameraTiff(bool mm)
{
    std::vector<Dir> dirs(4);
    // Offsets of dirs 1..3 depend on sizes; lay out once with placeholders, then fix.
    auto build = [&](const std::vector<uint32_t>& at) {
        // The fields are tag, type, count and value. The types used are 1 for bytes, 2 for text, 3
        // for SHORT, 4 for LONG, 5 for an unsigned rational and 10 for a signed one.
        dirs[0].entries = {{0x010F, 2, 6, 0, std::string("Canon\0", 6)},
                           {0x0112, 3, 1, 6},
                           {0x8769, 4, 1, at[1]},
                           {0x8825, 4, 1, at[2]}};
        dirs[0].nextOffset = at[3];
        dirs[1].entries = {{0x829A, 5, 1, 0, Rationals(mm, {{1, 125}})},
                           {0x8827, 3, 1, 2},
                           {0x9003, 2, 20, 0, std::string("2020:05:06 07:08:09\0", 20)},
                           {0x9201, 10, 1, 0, Rationals(mm, {{7, 1}})},
                           {0x9202, 5, 1, 0, Rationals(mm, {{3, 1}})},
                           {0xA002, 4, 1, 4000},
                           {0xA003, 4, 1, 3000},
                           {0xA20E, 5, 1, 0, Rationals(mm, {{4000, 1}})},
                           {0xA210, 3, 1, 2}};
        // The references and the version fit in four bytes and so are stored inline. The latitude
        // has two rationals and the longitude three, to cover both component counts.
        dirs[2].entries = {{0, 1, 4, 0, {}, std::string("\x02\x03\x00\x00", 4)},
                           {1, 2, 2, 0, {}, std::string("N\0", 2)},
                           {2, 5, 2, 0, Rationals(mm, {{35, 1}, {30, 1}})},
                           {3, 2, 2, 0, {}, std::string("E\0", 2)},
                           {4, 5, 3, 0, Rationals(mm, {{139, 1}, {45, 1}, {36, 1}})},
                           {7, 5, 3, 0, Rationals(mm, {{12, 1}, {34, 1}, {56, 1}})}};
        // These two are just numbers to report: the whole block is 406 bytes long, so no thumbnail
        // lies at 1234.
        dirs[3].entries = {{0x0201, 4, 1, 1234}, {0x0202, 4, 1, 567}};
    };
    // Sizes do not depend on the link values, so a first pass with zeros is enough to compute the
    // offsets 8, 68, 234 and 376, and the second pass writes them.
    build({0, 0, 0, 0});
    build(DirOffsets(dirs));
    return Tiff(mm, dirs);
}

// Owns the map, so the values outlive the reader that filled it.
struct ReadResult {
    bool ok;
    std::string error;
    qzExifReader::Map map;
};

ReadResult ReadBytes(const std::string& bytes)
{
    ReadResult r;
    // The reader fills r.map through this pointer, so r has to be declared first and outlive it.
    qzExifReader reader(&r.map);
    // The stream reads straight from the string. The cast is harmless because mode "rb" does not
    // write, but the string must live until fclose.
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    r.ok = reader.ReadSections(f);
    std::fclose(f);
    r.error = reader.LastError();
    return r;
}

}  // namespace

TEST(QzExifReader, IntelAndMotorolaGiveTheSameKeys)
{
    ReadResult intel = ReadBytes(Jpeg(ExifSegment(CameraTiff(false)) + Sof(480, 640, 3)));
    ReadResult motorola = ReadBytes(Jpeg(ExifSegment(CameraTiff(true)) + Sof(480, 640, 3)));
    ASSERT_TRUE(intel.ok) << intel.error;
    ASSERT_TRUE(motorola.ok) << motorola.error;
    // Equal sizes together with the lookup of each Intel key below prove that the two key sets are
    // the same.
    ASSERT_EQ(intel.map.size(), motorola.map.size());
    for (const auto& [key, value] : intel.map) {
        SCOPED_TRACE(key);
        // Must stop here on a missing key, since operator[] below would insert an empty value and
        // blur the failure.
        ASSERT_EQ(motorola.map.count(key), 1u);
        EXPECT_EQ(qzValue::Compare(value, motorola.map[key]), 0);
        EXPECT_EQ(value.GetKind(), motorola.map[key].GetKind());
    }
    const auto& m = intel.map;
    EXPECT_TRUE(m.at("IsExif").ToBool());
    EXPECT_EQ(Blob(m.at("CameraMake")), std::string("Canon\0", 6));
    EXPECT_EQ(m.at("Orientation").ToInt32(), 6);
    EXPECT_EQ(m.at("ISOEquivalent").ToInt32(), 400);  // 2 is below 50: times 200
    EXPECT_EQ(Blob(m.at("DateTime")), std::string("2020:05:06 07:08:09\0", 20));
    EXPECT_EQ(m.at("ThumbnailOffset").GetKind(), qzValue::kUInt32);
    EXPECT_EQ(m.at("ThumbnailOffset").ToUInt32(), 1234u);
    EXPECT_EQ(m.at("ThumbnailSize").ToUInt32(), 567u);
    EXPECT_EQ(m.at("Height").ToInt32(), 480);
    EXPECT_EQ(m.at("Width").ToInt32(), 640);
    EXPECT_EQ(m.at("IsColor").ToInt32(), 1);
    // Holds the marker of the frame segment, 0xC0 as written by Sof().
    EXPECT_EQ(m.at("Process").ToInt32(), 0xC0);
    EXPECT_EQ(Blob(m.at("GPS.Version")), std::string("\x02\x03\x00\x00", 4));
    EXPECT_EQ(Blob(m.at("GPS.LatitudeRef")), std::string("N\0", 2));
    EXPECT_EQ(m.at("GPS.Latitude.Component").ToInt32(), 2);
    EXPECT_EQ(m.count("GPS.Latitude.s"), 0u);  // two components only
    EXPECT_EQ(m.at("GPS.Longitude.Component").ToInt32(), 3);

    const qzExifRational exposure = qzExifRational::FromValue(m.at("ExposureTime"));
    // The sign follows the entry's type: exposure was written as type 5, the shutter speed below
    // as type 10.
    EXPECT_EQ(exposure.isSigned, 0);
    EXPECT_EQ(exposure.numerator, 1u);
    EXPECT_EQ(exposure.denominator, 125u);
    EXPECT_EQ(qzExifRational::FromValue(m.at("ShutterSpeed")).isSigned, 1);
    EXPECT_DOUBLE_EQ(qzExifRational::FromValue(m.at("GPS.Longitude.s")).ToDouble(), 36.0);
    EXPECT_DOUBLE_EQ(qzExifRational::FromValue(m.at("GPS.TimeStamp.m")).ToDouble(), 34.0);
    // CCDWidth: 4000 px * 1.0 (units 2, inches) / 4000 per inch.
    EXPECT_EQ(m.at("CCDWidth").GetKind(), qzValue::kFloat);
    EXPECT_FLOAT_EQ(m.at("CCDWidth").ToFloat(), 1.0f);
}

TEST(QzExifReader, DerivedValues)
{
    qzExifReader::Map map;
    qzExifReader reader(&map);
    FILE* f = nullptr;
    const std::string bytes = Jpeg(ExifSegment(CameraTiff(false)));
    f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    ASSERT_TRUE(reader.ReadSections(f));
    std::fclose(f);
    reader.AddDerivedValues();
    // The same width as CCDWidth but in millimetres: 4000 px at 4000 per inch is one inch, 25.4
    // mm.
    EXPECT_DOUBLE_EQ(map.at("=CCDWidth").ToDouble(), 4000 * 25.4 / 4000);
    EXPECT_DOUBLE_EQ(map.at("=ShutterSpeedInverse").ToDouble(), 128.0);  // 2^7
    EXPECT_DOUBLE_EQ(map.at("=ShutterSpeed").ToDouble(), 1.0 / 128);
    EXPECT_DOUBLE_EQ(map.at("=ApertureFNumber").ToDouble(), std::exp2(1.5));  // 2^(3/2)

    // Present derived values are kept.
    qzValue mine;
    // The calculation would give 1/128, so a 9 that survives shows that the second call left it
    // alone.
    mine.SetDouble(9);
    reader.SetValue("=ShutterSpeed", mine);
    reader.AddDerivedValues();
    EXPECT_EQ(reader.GetValue("=ShutterSpeed").ToDouble(), 9);
    EXPECT_TRUE(reader.HasValue("=ApertureFNumber"));
    EXPECT_THROW(reader.GetValue("Missing"), libqz::qz_dict_exception);
}

TEST(QzExifReader, SegmentRules)
{
    // An XMP APP1 before the EXIF APP1 is dropped; the EXIF block still parses.
    const std::string xmp = Segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>");
    ReadResult r = ReadBytes(Jpeg(xmp + ExifSegment(CameraTiff(false))));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.map.at("IsExif").ToBool());

    // Comment cleaning: CR LF becomes LF, controls become '?', high bytes stay; only the first one.
    r = ReadBytes(Jpeg(Segment(0xFE, "a\r\nb\x01\tc\r\xE3\x81\x82") + Segment(0xFE, "second")));
    ASSERT_TRUE(r.ok);
    // The CR before "\xE3" has no LF after it, so it counts as a control and becomes '?', while
    // the tab is kept.
    EXPECT_EQ(Blob(r.map.at("Comment")), "a\nb?\tc?\xE3\x81\x82");
    // An empty comment still creates the key; at() would throw otherwise.
    r = ReadBytes(Jpeg(Segment(0xFE, "")));
    EXPECT_TRUE(r.map.at("Comment").IsEmpty());

    // 19 kept segments before the scan fit in the 20 slots; 20 do not. Dropped ones take none.
    std::string kept19, drops;
    for (int i = 0; i < 19; ++i) kept19 += Segment(0xE2, "icc");
    // Thirty is more than the slots available, so these would fail the read if they took any.
    for (int i = 0; i < 30; ++i) drops += Segment(0xE0, "JFIF");
    EXPECT_TRUE(ReadBytes(Jpeg(drops + kept19)).ok);
    r = ReadBytes(Jpeg(kept19 + Segment(0xE2, "one more")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Too many sections in jpg file");

    // Not a JPEG: false without a text. End of image before a scan: false.
    r = ReadBytes("GIF89a");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(ReadBytes("\xFF\xD8\xFF\xD9").ok);
    // Six 0xFF fill bytes are allowed, seven are not.
    EXPECT_TRUE(ReadBytes(std::string("\xFF\xD8\xFF\xFF\xFF\xFF\xFF\xFF\xDA\x00\x02", 11)).ok);
    // Both strings end in an empty scan header, whose length of 2 covers just itself, so the
    // number of fill bytes is the one difference between them.
    EXPECT_FALSE(ReadBytes(std::string("\xFF\xD8\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xDA\x00\x02", 12)).ok);
}

TEST(QzExifReader, HostileFilesFailCleanly)
{
    const std::string rat = Rationals(false, {{1, 1}, {2, 1}, {3, 1}});
    // Damage inside the EXIF block sets the error but leaves the result true, because the other
    // segments are still usable. Damage to the segment structure itself makes the result false.
    struct Case {
        const char* name;
        std::string jpeg;
        const char* error;  // expected last error; "" for none
        bool ok;            // ReadSections result
    };
    std::vector<Dir> selfLink(1);
    selfLink[0].entries = {{0x0112, 3, 1, 1}};
    // The single directory starts at 8, so its next link leads back to itself and would loop
    // forever if followed.
    selfLink[0].nextOffset = 8;
    std::vector<Dir> parentLink(2);
    // Offset 26 is the second directory, whose own link to 8 returns to this one.
    parentLink[0].entries = {{0x8769, 4, 1, 26}};
    parentLink[1].entries = {{0x8769, 4, 1, 8}};
    std::vector<Dir> gpsHuge(2);
    gpsHuge[0].entries = {{0x8825, 4, 1, 26}};
    gpsHuge[1].entries = {{2, 5, 3, 0xFFFFFF00}};
    std::vector<Dir> gpsBadType(2);
    gpsBadType[0].entries = {{0x8825, 4, 1, 26}};
    // 99 is no TIFF type, so no element size exists for it and the entry must be refused before
    // its length is computed.
    gpsBadType[1].entries = {{2, 99, 3, 8}};
    std::vector<Dir> hugeCount(1);
    // A wrapped length of 0 would look like a value that fits inline, so the product has to be
    // checked in a wider type.
    hugeCount[0].entries = {{0x010F, 4, 0x40000000, 8}};  // 2^30 * 4 wraps to 0 in 32 bits
    std::vector<Dir> shortDate(1);
    // The text has four bytes and no NUL, where a full date has 20; the length must come from the
    // entry.
    shortDate[0].entries = {{0x9003, 2, 4, 0, {}, "2020"}, {0x9000, 7, 2, 0, {}, "02"}};
    std::vector<Dir> minRational(1);
    // The quotient of INT32_MIN and -1 does not fit in 32 bits, and the second entry divides by
    // zero. Both must convert to an integer without a fault or an error text.
    minRational[0].entries = {{0x0112, 10, 1, 0, Rationals(false, {{0x80000000u, 0xFFFFFFFFu}})},
                              {0x8827, 10, 1, 0, Rationals(false, {{5, 0}})}};
    std::vector<Dir> tooManyEntries(1);
    tooManyEntries[0].entries = {{0x0112, 3, 1, 1}};
    std::string bigDir = Tiff(false, tooManyEntries);
    // Byte 8 is the low byte of the entry count in Intel order. 255 entries need 3060 bytes, but
    // the block has 26.
    bigDir[8] = '\xFF';  // 255 entries in a tiny block
    std::vector<Dir> subOutside(1);
    subOutside[0].entries = {{0x8769, 4, 1, 0x7FFFFFFF}};
    std::vector<Dir> gpsShortRational(2);
    gpsShortRational[0].entries = {{0x8825, 4, 1, 26}};
    // The data sits at 44 and the block ends at 52, while three rationals would run to 68.
    gpsShortRational[1].entries = {{2, 5, 3, 0, Rationals(false, {{1, 1}})}};  // count 3, bytes for 1... rejected

    // The last rows are built by hand. The first-IFD row gives offset 0x40 = 64 in an 8-byte
    // block. The truncated one declares 0x1000 = 4096 bytes with four left in the file, and the
    // last has a length of 1, less than the length field itself.
    const Case cases[] = {
        {"self-linking IFD", Jpeg(ExifSegment(Tiff(false, selfLink))), "Illegal subdirectory link", true},
        {"sub-directory back to its parent", Jpeg(ExifSegment(Tiff(false, parentLink))), "Illegal subdirectory link", true},
        {"GPS entry far outside", Jpeg(ExifSegment(Tiff(false, gpsHuge))), "Illegal pointer offset value in EXIF.", true},
        {"GPS entry of unknown type", Jpeg(ExifSegment(Tiff(false, gpsBadType))), "Illegal format code in EXIF dir", true},
        {"count that wraps 32 bits", Jpeg(ExifSegment(Tiff(false, hugeCount))), "Illegal pointer offset value in EXIF.", true},
        {"directory larger than the block", Jpeg(ExifSegment(bigDir)), "Illegally sized directory", true},
        {"sub-directory outside", Jpeg(ExifSegment(Tiff(false, subOutside))), "Illegal subdirectory link", true},
        {"GPS rationals beyond the data", Jpeg(ExifSegment(Tiff(false, gpsShortRational))),
         "Illegal pointer offset value in EXIF.", true},
        {"short DateTime", Jpeg(ExifSegment(Tiff(false, shortDate))), "", true},
        {"INT32_MIN / -1", Jpeg(ExifSegment(Tiff(false, minRational))), "", true},
        {"3-byte SOF", Jpeg(Segment(0xC0, "\x08")), "", true},
        {"short Exif block", Jpeg(Segment(0xE1, std::string("Exif\0\0II", 8))), "Invalid Exif alignment marker.", true},
        {"first IFD too far", Jpeg(ExifSegment(std::string("II*\0\x40\0\0\0", 8))), "Suspicious offset of first IFD value", true},
        {"truncated segment", std::string("\xFF\xD8\xFF\xE1\x10\x00Exif", 10), "Premature end of file?", false},
        {"length below 2", std::string("\xFF\xD8\xFF\xE1\x00\x01", 6), "invalid marker", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = ReadBytes(c.jpeg);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.error, c.error);
        // The key may be absent, as with the lone SOF, but where it exists it must be true exactly
        // when no error was recorded.
        if (r.map.count("IsExif")) {
            EXPECT_EQ(r.map.at("IsExif").ToBool(), std::string(c.error).empty());
        }
    }
    const ReadResult date = ReadBytes(Jpeg(ExifSegment(Tiff(false, shortDate))));
    EXPECT_EQ(Blob(date.map.at("DateTime")), "2020");  // its 4 bytes, not 20
    EXPECT_EQ(Blob(date.map.at("Version")), "02");
    // One payload byte holds the precision and no size, so the keys for the size must stay out of
    // the map.
    const ReadResult sof = ReadBytes(Jpeg(Segment(0xC0, "\x08")));
    EXPECT_EQ(sof.map.count("Height"), 0u);
}

// A short mutation run over valid headers: every variant must be read without a fault (the
// sanitizer build turns any out-of-bounds read into a failure).
TEST(QzExifReader, MutatedInputsNeverFault)
{
    const std::string seeds[] = {Jpeg(ExifSegment(CameraTiff(false)) + Sof(1, 1, 3)),
                                 Jpeg(ExifSegment(CameraTiff(true)) + Segment(0xFE, "c\r\n"))};
    // The fixed seed gives the same sequence on each run, so a failing variant can be reproduced.
    std::mt19937 rng(20261217);
    for (const std::string& seed : seeds) {
        for (int i = 0; i < 3000; ++i) {
            std::string s = seed;
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e) {
                // The size is read again for each edit because a cut may have shortened the
                // string. A cut leaves at least one byte, which keeps the modulo from dividing by
                // zero.
                const size_t at = rng() % s.size();
                switch (rng() % 4) {
                // The four edits are a random byte, one flipped bit, an extreme value that suits
                // markers and lengths, and a cut that ends the file early.
                case 0: s[at] = static_cast<char>(rng()); break;
                case 1: s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8))); break;
                case 2: s[at] = static_cast<char>((rng() & 1) ? 0xFF : 0x00); break;
                case 3: s.resize(at + 1); break;
                }
            }
            // The result is ignored, since a damaged header may be accepted or refused; getting
            // through the read is the test.
            ReadBytes(s);
        }
    }
}

TEST(QzExifReader, TheMainPicturesValuesAreNotOverwritten)
{
    // IFD0 of a 300 dpi portrait photo; IFD1, the thumbnail's directory, says 72 dpi and upright.
    for (const bool mm : {false, true}) {
        SCOPED_TRACE(mm ? "MM" : "II");
        std::vector<Dir> dirs(2);
        auto build = [&](const std::vector<uint32_t>& at) {
            dirs[0].entries = {{0x010F, 2, 6, 0, std::string("First\0", 6)},
                               {0x0112, 3, 1, 6},
                               {0x011A, 5, 1, 0, Rationals(mm, {{300, 1}})},
                               {0x0128, 3, 1, 2}};
            dirs[0].nextOffset = at[1];
            // 0x011B is missing from IFD0 on purpose: without an earlier value to protect it, it
            // shows that IFD1 is filtered by tag and not merely kept from overwriting.
            dirs[1].entries = {{0x010F, 2, 6, 0, std::string("Thumb\0", 6)},
                               {0x0112, 3, 1, 1},
                               {0x011A, 5, 1, 0, Rationals(mm, {{72, 1}})},
                               {0x011B, 5, 1, 0, Rationals(mm, {{72, 1}})},
                               {0x0128, 3, 1, 3},
                               {0x0201, 4, 1, 1234},
                               {0x0202, 4, 1, 567}};
        };
        build({0, 0});
        build(DirOffsets(dirs));
        const std::string first = ExifSegment(Tiff(mm, dirs));
        // A second EXIF block, as an editor may leave one: nothing in it replaces the first.
        std::vector<Dir> other(1);
        // 0x0110, the model, is likewise new here, so a reader that merely kept existing keys
        // would let it in.
        other[0].entries = {{0x010F, 2, 7, 0, std::string("Second\0", 7)},
                            {0x0110, 2, 3, 0, {}, std::string("M2\0", 3)},
                            {0x0112, 3, 1, 3},
                            {0x011A, 5, 1, 0, Rationals(mm, {{96, 1}})}};
        const ReadResult r = ReadBytes(Jpeg(first + ExifSegment(Tiff(mm, other)) + Sof(480, 640, 3)));
        ASSERT_TRUE(r.ok) << r.error;
        const auto& m = r.map;
        EXPECT_EQ(Blob(m.at("CameraMake")), std::string("First\0", 6));
        EXPECT_EQ(m.at("Orientation").ToInt32(), 6);
        EXPECT_DOUBLE_EQ(qzExifRational::FromValue(m.at("XResolution")).ToDouble(), 300.0);
        EXPECT_EQ(m.at("ResolutionUnit").ToInt32(), 2);
        EXPECT_EQ(m.count("YResolution"), 0u) << "the thumbnail's resolution is not the picture's";
        EXPECT_EQ(m.count("CameraModel"), 0u) << "the second block adds nothing either";
        // The thumbnail's place and size are what the reader does take from IFD1.
        EXPECT_EQ(m.at("ThumbnailOffset").ToUInt32(), 1234u);
        EXPECT_EQ(m.at("ThumbnailSize").ToUInt32(), 567u);
        EXPECT_TRUE(m.at("IsExif").ToBool());
    }
}

class QzExifReaderFiles : public twk_test::TempDirTest {};

// exiftool, which shows the main picture's values, reads the same resolution and orientation.
TEST_F(QzExifReaderFiles, ThumbnailDirectoryWrittenByExiftoolKeepsTheMainValues)
{
    ASSERT_TRUE(twk_test::HaveTool("exiftool")) << "exiftool is missing (scripts/packages.txt)";
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::red);
    const fs::path thumb = dir() / "thumb.jpg";
    ASSERT_TRUE(img.scaled(16, 12).save(QString::fromStdString(thumb.string()), "JPEG"));
    const fs::path path = dir() / "photo.jpg";
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "JPEG"));
    // "#=" sets the stored number instead of its printed name, and "<=" takes the value from a
    // file.
    auto r = twk_test::RunTool({"exiftool", "-q", "-overwrite_original", "-IFD0:XResolution=300", "-IFD0:YResolution=300",
                                "-IFD0:ResolutionUnit=inches", "-IFD0:Orientation#=6", "-ThumbnailImage<=" + thumb.string(),
                                "-IFD1:XResolution=72", "-IFD1:YResolution=72", "-IFD1:ResolutionUnit=cm",
                                "-IFD1:Orientation#=1", path.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Reading the tags back first proves that the file holds the intended values, so a later
    // mismatch is the reader's. "-n" prints numbers and "-s3" prints values without names.
    r = twk_test::RunTool({"exiftool", "-n", "-s3", "-EXIF:XResolution", "-EXIF:Orientation", "-EXIF:ResolutionUnit", path.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "300\n6\n2\n");
    qzExifReader reader;
    ASSERT_TRUE(reader.ReadFile(W(path))) << reader.LastError();
    EXPECT_DOUBLE_EQ(Rational(reader, "XResolution"), 300.0);
    EXPECT_DOUBLE_EQ(Rational(reader, "YResolution"), 300.0);
    EXPECT_EQ(reader.GetValue("Orientation").ToInt32(), 6);
    EXPECT_EQ(reader.GetValue("ResolutionUnit").ToInt32(), 2);
    EXPECT_EQ(reader.GetValue("ThumbnailSize").ToUInt32(), fs::file_size(thumb));
}

// JPEG files written by a real JPEG encoder and tagged by exiftool, in both byte orders.
TEST_F(QzExifReaderFiles, ExiftoolWrittenFiles)
{
    ASSERT_TRUE(twk_test::HaveTool("exiftool")) << "exiftool is missing (scripts/packages.txt)";
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::red);
    const fs::path thumb = dir() / "thumb.jpg";
    ASSERT_TRUE(img.scaled(16, 12).save(QString::fromStdString(thumb.string()), "JPEG"));
    // Outlives the readers in the loop. Adding "MM" does not move the "II" entry, because std::map
    // keeps its elements in place.
    std::map<std::string, qzExifReader::Map> maps;
    for (const char* order : {"II", "MM"}) {
        const fs::path path = dir() / (std::string(order) + ".jpg");
        ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "JPEG"));
        // The longitude is given as positive with the reference W: the direction lives in the
        // reference and the rationals carry no sign.
        const auto r = twk_test::RunTool({"exiftool", "-q", "-overwrite_original", std::string("-ExifByteOrder=") + order,
                                          "-Make=TestCam", "-Model=Model 1", "-Orientation#=3",
                                          "-DateTimeOriginal=2021:02:03 04:05:06", "-ISO=800", "-ExposureTime=1/250",
                                          "-FNumber=2.8", "-ExifImageWidth=64", "-ExifImageHeight=48",
                                          "-GPSVersionID=2.3.0.0", "-GPSLatitude=35.5", "-GPSLatitudeRef=N",
                                          "-GPSLongitude=139.75", "-GPSLongitudeRef=W", "-GPSAltitude=12.5",
                                          "-GPSAltitudeRef=0", "-GPSTimeStamp=12:34:56", "-GPSMapDatum=WGS-84",
                                          "-Comment=line1\nline2", "-ThumbnailImage<=" + thumb.string(), path.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        qzExifReader reader(&maps[order]);
        ASSERT_TRUE(reader.ReadFile(W(path))) << reader.LastError();
    }
    const auto& m = maps["II"];
    ASSERT_EQ(maps["MM"].size(), m.size());
    EXPECT_TRUE(m.at("IsExif").ToBool());
    EXPECT_EQ(Blob(m.at("CameraMake")), std::string("TestCam\0", 8));
    EXPECT_EQ(Blob(m.at("CameraModel")), std::string("Model 1\0", 8));
    EXPECT_EQ(m.at("Orientation").ToInt32(), 3);
    EXPECT_EQ(Blob(m.at("DateTime")), std::string("2021:02:03 04:05:06\0", 20));
    EXPECT_EQ(m.at("ISOEquivalent").ToInt32(), 800);
    // ImageWidth comes from the EXIF tag and Width from the frame header; they agree here because
    // the tag was set to the picture's real size.
    EXPECT_EQ(m.at("ImageWidth").ToInt32(), 64);
    EXPECT_EQ(m.at("Width").ToInt32(), 64);
    EXPECT_EQ(m.at("Height").ToInt32(), 48);
    EXPECT_EQ(m.at("IsColor").ToInt32(), 1);
    EXPECT_EQ(Blob(m.at("Comment")), "line1\nline2");
    EXPECT_EQ(Blob(m.at("GPS.Version")), std::string("\x02\x03\x00\x00", 4));
    EXPECT_EQ(Blob(m.at("GPS.LatitudeRef")), std::string("N\0", 2));
    EXPECT_EQ(Blob(m.at("GPS.LongitudeRef")), std::string("W\0", 2));
    EXPECT_EQ(Blob(m.at("GPS.MapDatum")), std::string("WGS-84\0", 7));
    EXPECT_EQ(m.at("GPS.Latitude.Component").ToInt32(), 3);
    for (const auto& [order, map] : maps) {
        SCOPED_TRACE(order);
        // The constructor wants a mutable map, but this loop just looks values up through the
        // reader.
        qzExifReader r(const_cast<qzExifReader::Map*>(&map));
        EXPECT_NEAR(Rational(r, "ExposureTime"), 1.0 / 250, 1e-9);
        EXPECT_NEAR(Rational(r, "FNumber"), 2.8, 1e-9);
        // Degrees, minutes and seconds are put together again: 35 + 30/60 + 0/3600 = 35.5.
        EXPECT_NEAR(Rational(r, "GPS.Latitude.d") + Rational(r, "GPS.Latitude.m") / 60 + Rational(r, "GPS.Latitude.s") / 3600,
                    35.5, 1e-6);
        EXPECT_NEAR(Rational(r, "GPS.Longitude.d") + Rational(r, "GPS.Longitude.m") / 60 +
                        Rational(r, "GPS.Longitude.s") / 3600,
                    139.75, 1e-6);
        EXPECT_NEAR(Rational(r, "GPS.Altitude"), 12.5, 1e-9);
        // 12:34:56 is 45296 seconds. Comparing the sum avoids depending on how the parts were
        // split.
        EXPECT_NEAR(Rational(r, "GPS.TimeStamp.h") * 3600 + Rational(r, "GPS.TimeStamp.m") * 60 + Rational(r, "GPS.TimeStamp.s"),
                    12 * 3600 + 34 * 60 + 56, 1e-6);
        // The thumbnail directory: its offset and size point at the embedded JPEG.
        EXPECT_EQ(map.at("ThumbnailSize").ToUInt32(), fs::file_size(thumb));
        EXPECT_GT(map.at("ThumbnailOffset").ToUInt32(), 0u);
    }
    // Byte order changes how numbers are written but not how long they are, so the thumbnail lands
    // at the same place in both files.
    EXPECT_EQ(maps["II"].at("ThumbnailOffset").ToUInt32(), maps["MM"].at("ThumbnailOffset").ToUInt32());
    qzExifReader missing;
    EXPECT_FALSE(missing.ReadFile(W(dir() / "missing.jpg")));
}
