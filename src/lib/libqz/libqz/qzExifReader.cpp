/*
 * Reads the header segments of a JPEG up to the start of scan and stores what they tell in a map
 * from key to qzValue. ReadFile opens the picture and ReadSections walks the segments, passing
 * comments, frame headers and the first EXIF block to their own methods. ProcessExif checks the
 * TIFF header and starts the directory walk, in which EnterDir and ReadEntry check ranges before
 * values are used. The walk shares visited_ against link loops and largestDim_ for the sensor
 * width. AddDerivedValues works from the map alone and largestDim_, so it has to run after
 * reading.
 */
#include "libqz/qzExifReader.h"

#include "libqz/qzDictException.h"
#include "platform/base/debug_output.h"
#include "platform/fs/file.h"
#include "platform/text/utf.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace libqz {

namespace {

constexpr size_t kMaxErrorLength = 255;
constexpr uint32_t kMaxCommentEnd = 1000;  // comment bytes are taken up to byte 999 of the segment

// TIFF value types 0..12 and their sizes.
constexpr uint32_t kFormatSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
// The numbers are the type codes as they stand in a directory entry and also index kFormatSize:
// kRational is 5, and kFormatSize[5] is 8 bytes.
enum Format : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSByte = 6,
    kUndefined = 7,
    kSShort = 8,
    kSLong = 9,
    kSRational = 10,
    kFloat = 11,
    kDouble = 12,
};

// How a tag's value goes into the map: Block copies its raw bytes, Fixed does the same up to a
// limit, Rational keeps numerator and denominator, and the integer kinds convert whatever numeric
// format the entry has.
enum class Stored { Block,
                    Int32,
                    UInt32,
                    Rational,
                    Fixed };

struct TagKey {
    uint16_t tag;
    const char* key;
    Stored stored;
    uint32_t fixed = 0;  // byte limit of a Fixed block
};

// Searched from the top for each entry of a directory; a tag that is not listed is skipped without
// an error. Adding a row is enough to store another tag.
constexpr TagKey kMainTags[] = {
    {0x010F, "CameraMake", Stored::Block},
    {0x0110, "CameraModel", Stored::Block},
    {0x0112, "Orientation", Stored::Int32},
    {0x011A, "XResolution", Stored::Rational},
    {0x011B, "YResolution", Stored::Rational},
    {0x0128, "ResolutionUnit", Stored::Int32},
    {0x0131, "Software", Stored::Block},
    {0x0201, "ThumbnailOffset", Stored::UInt32},
    {0x0202, "ThumbnailSize", Stored::UInt32},
    {0x8298, "Copyright", Stored::Block},
    {0x829A, "ExposureTime", Stored::Rational},
    {0x829D, "FNumber", Stored::Rational},
    {0x8822, "ExposureProgram", Stored::Int32},
    {0x8827, "ISOEquivalent", Stored::Int32},
    {0x9000, "Version", Stored::Fixed, 4},
    {0x9003, "DateTime", Stored::Fixed, 20},
    {0x9102, "CompressionLevel", Stored::Int32},
    {0x9201, "ShutterSpeed", Stored::Rational},
    {0x9202, "Aperture", Stored::Rational},
    {0x9203, "Brightness", Stored::Rational},
    {0x9204, "ExposureBias", Stored::Rational},
    {0x9205, "MaxAperture", Stored::Rational},
    {0x9206, "Distance", Stored::Rational},
    {0x9207, "MeteringMode", Stored::Int32},
    {0x9208, "Whitebalance", Stored::Int32},
    {0x9209, "Flash", Stored::Int32},
    {0x920A, "FocalLength", Stored::Rational},
    {0x9286, "Comments", Stored::Block},
    {0xA002, "ImageWidth", Stored::Int32},
    {0xA003, "ImageHeight", Stored::Int32},
    {0xA20E, "FocalPlaneXResolution", Stored::Rational},
    {0xA20F, "FocalPlaneYResolution", Stored::Rational},
    {0xA210, "FocalPlaneUnits", Stored::Int32},
};

// The values of these three tags are offsets of further directories, so they are handled before
// the table is searched.
constexpr uint16_t kTagExifDir = 0x8769;
constexpr uint16_t kTagInteropDir = 0xA005;
constexpr uint16_t kTagGpsDir = 0x8825;
constexpr uint16_t kTagIso = 0x8827;
constexpr uint16_t kTagThumbnailOffset = 0x0201;
constexpr uint16_t kTagThumbnailSize = 0x0202;
constexpr uint16_t kTagWidth = 0xA002;
constexpr uint16_t kTagHeight = 0xA003;

// Frame headers use 0xC0 to 0xCF except 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC
// (arithmetic coding conditioning), which carry no dimensions.
bool IsFrameMarker(int m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

int32_t DoubleToInt32(double d)
{
    // Whole numbers keep their low 32 bits as a C conversion through a 64-bit integer would; values
    // beyond that range or not numbers give 0 instead of undefined behaviour.
    if (std::isnan(d) || d <= -9.2e18 || d >= 9.2e18) return 0;
    // The fraction is cut off first, then the high bits: -1.9 gives -1, and 4294967295.0 gives -1,
    // which a cast back to uint32_t turns into 4294967295 again.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d)));
}

}  // namespace

// A view of the TIFF data inside a section's buffer, which it does not own. Offsets count from
// base, and motorola selects big-endian order. Get16 and Get32 check no bounds, so the range must
// have been checked before they are called.
struct qzExifReader::Block {
    const uint8_t* base;  // the TIFF header
    uint32_t length;
    bool motorola;

    uint16_t Get16(const uint8_t* p) const
    {
        return motorola ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>((p[1] << 8) | p[0]);
    }
    uint32_t Get32(const uint8_t* p) const
    {
        return motorola ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                        : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    // Compares size with what is left after offset instead of adding the two, so no sum can wrap.
    // With length 100, offset 90 takes a size of 10 but not 11.
    bool Inside(uint64_t offset, uint64_t size) const { return offset <= length && size <= length - offset; }

    // The value as a number; 0 when fewer bytes than one component are there.
    double Convert(const uint8_t* p, uint32_t format, uint64_t bytes) const
    {
        if (format == 0 || format > 12 || bytes < kFormatSize[format]) return 0;
        switch (format) {
        case kByte: return p[0];
        case kSByte: return static_cast<int8_t>(p[0]);
        case kShort: return Get16(p);
        case kSShort: return static_cast<int16_t>(Get16(p));
        case kLong: return Get32(p);
        case kSLong: return static_cast<int32_t>(Get32(p));
        case kRational:
        case kSRational: {
            const auto num = static_cast<int32_t>(Get32(p));
            const auto den = static_cast<int32_t>(Get32(p + 4));
            return den == 0 ? 0.0 : static_cast<double>(num) / static_cast<double>(den);
        }
        case kFloat: {
            // The bits are put together as an integer in the file's byte order and then copied
            // into the float, which avoids an unaligned or wrongly ordered read.
            const uint32_t bits = Get32(p);
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        case kDouble: {
            // Big-endian data has the high half first, little-endian data has it last; Get32 sorts
            // the bytes within each half.
            const uint64_t hi = Get32(motorola ? p : p + 4), lo = Get32(motorola ? p + 4 : p);
            const uint64_t bits = (hi << 32) | lo;
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        default: return 0;  // ASCII, UNDEFINED
        }
    }
};

// isSigned decides how the stored bits are read: 0xFFFFFFFF over 2 is -0.5 when signed and
// 2147483647.5 when not. A zero denominator gives 0, so callers that divide by the result test for
// 0.
double qzExifRational::ToDouble() const
{
    if (denominator == 0) return 0;
    if (isSigned)
        return static_cast<double>(static_cast<int32_t>(numerator)) / static_cast<double>(static_cast<int32_t>(denominator));
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

// Reverses SetRational, which stores the struct as a blob. The size test keeps the copy within the
// blob; any other kind or size of value gives a default-constructed rational.
qzExifRational qzExifRational::FromValue(const qzValue& v)
{
    qzExifRational r;
    if (v.GetKind() == qzValue::kBlob && v.GetSize() == sizeof r) std::memcpy(&r, v.GetBlob(), sizeof r);
    return r;
}

// Without a map the reader makes and owns one. A map passed in is only pointed to, so it must
// outlive the reader.
qzExifReader::qzExifReader(Map* map) : map_(map)
{
    if (!map_) {
        ownMap_ = std::make_unique<Map>();
        map_ = ownMap_.get();
    }
}

qzExifReader::~qzExifReader() = default;

// Keeps the first 255 characters at most; a later error replaces an earlier one.
void qzExifReader::SetError(std::string_view text) { lastError_.assign(text.substr(0, kMaxErrorLength)); }

// Replaces a value already under the key, so when a tag occurs twice the later one wins.
void qzExifReader::SetValue(const std::string& key, const qzValue& value) { (*map_)[key] = value; }

// Throws for a missing key, which is why the methods here ask HasValue first.
qzValue qzExifReader::GetValue(const std::string& key) const
{
    const auto it = map_->find(key);
    if (it == map_->end()) throw qz_dict_exception();
    return it->second;
}

bool qzExifReader::HasValue(const std::string& key) const { return map_->count(key) != 0; }

void qzExifReader::SetInt32(const std::string& key, int32_t v)
{
    qzValue value;
    value.SetInt32(v);
    SetValue(key, value);
}

// The cast to 32 bits loses nothing for directory values: ReadEntry lets through at most 4 inline
// bytes or a range inside the block, whose length is itself 32 bits.
void qzExifReader::SetBlock(const std::string& key, const uint8_t* p, uint64_t count)
{
    qzValue value;
    value.SetBlob(p, static_cast<uint32_t>(count));
    SetValue(key, value);
}

// Takes the rational at position index, 8 bytes each: index 2 uses bytes 16 to 23 and needs at
// least 24. With another format or too few bytes the key is still set, to a default rational, so
// the presence of a key does not prove that the file held a usable value.
void qzExifReader::SetRational(const std::string& key, const Block& b, uint32_t format, const uint8_t* value,
                               uint64_t bytes, uint32_t index)
{
    qzExifRational r;
    const uint64_t at = uint64_t(index) * 8;
    if ((format == kRational || format == kSRational) && bytes >= at + 8) {
        r.isSigned = format == kSRational ? 1 : 0;
        r.numerator = b.Get32(value + at);
        r.denominator = b.Get32(value + at + 4);
    }
    qzValue v;
    v.SetBlob(&r, sizeof r);
    SetValue(key, v);
}

bool qzExifReader::ReadFile(std::u16string_view path)
{
    // Only a regular file: a FIFO named like a picture would block the open or the reads.
    platform::File file;
    if (!file.OpenRegularRead(platform::Utf16ToUtf8(path))) return false;
    FILE* f = ::fdopen(file.Fd(), "rb");
    if (!f) return false;
    // Only now does the stream own the descriptor, and fclose closes it. Letting go before fdopen
    // has succeeded would leave the descriptor without an owner on failure.
    file.Release();
    const bool ok = ReadSections(f);
    std::fclose(f);
    return ok;
}

// The stream must stand at the start of the picture, where FF D8 is expected. True means that the
// start of scan was reached, not that EXIF data was found; after false the map can still hold
// values from the segments read before.
bool qzExifReader::ReadSections(FILE* file)
{
    if (std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8) return false;
    for (;;) {
        int marker = 0;
        // Skips 0xFF fill bytes; the first other byte is the marker. Six fill bytes are accepted,
        // a seventh ends the reading.
        for (int pad = 0;; ++pad) {
            marker = std::fgetc(file);
            if (marker != 0xFF) break;
            if (pad >= 6) return false;  // too much padding
        }
        if (marker == EOF) {
            SetError("Premature end of file?");
            return false;
        }
        const int lh = std::fgetc(file);
        const int ll = std::fgetc(file);
        if (lh == EOF || ll == EOF) {
            SetError("Premature end of file?");
            return false;
        }
        // The length is big-endian whatever order the EXIF block uses, and it counts its own two
        // bytes. 01 00 means 256, so 254 bytes follow; less than 2 is impossible and would make
        // the subtraction below wrap.
        const uint32_t itemLen = (uint32_t(lh) << 8) | uint32_t(ll);
        if (itemLen < 2) {
            SetError("invalid marker");
            return false;
        }
        Section& s = sections_[sectionsRead_];
        s.data.reset(new (std::nothrow) uint8_t[itemLen]);
        if (!s.data) {
            SetError("Could not allocate memory");
            return false;
        }
        s.marker = marker;
        s.size = itemLen;
        // The length bytes are kept in front, so the payload starts at data + 2 and the offsets in
        // ProcessComment and ProcessFrame include them.
        s.data[0] = static_cast<uint8_t>(lh);
        s.data[1] = static_cast<uint8_t>(ll);
        if (std::fread(s.data.get() + 2, 1, itemLen - 2, file) != itemLen - 2) {
            s.data.reset();
            SetError("Premature end of file?");
            return false;
        }
        // Counted only once the segment is complete, so a failed read leaves no half-filled
        // section in the count.
        ++sectionsRead_;
        const uint8_t* data = s.data.get();
        bool keep = true;
        switch (marker) {
        case 0xDA:  // start of scan: the header ends here
            return true;
        case 0xD9:  // end of image before any scan
            return false;
        case 0xFE:
            // Only the first comment is stored; later ones are dropped together with their
            // section.
            if (haveComment_) {
                keep = false;
            } else {
                haveComment_ = true;
                ProcessComment(data, itemLen);
            }
            break;
        case 0xE0:
            keep = false;
            break;
        case 0xE1:
            // Six bytes are the two of the length and the four compared here; a shorter segment
            // must not be compared.
            if (itemLen >= 6 && std::memcmp(data + 2, "Exif", 4) == 0) {
                // The first EXIF block describes the picture; a later one (left by an editor) may
                // describe something else and overwrites nothing.
                if (haveExif_) break;
                // Set before parsing, so a damaged first block still counts as the first. IsExif
                // is then false, though values stored before the error stay in the map.
                haveExif_ = true;
                qzValue isExif;
                isExif.SetBool(ProcessExif(data + 2, itemLen - 2));
                SetValue("IsExif", isExif);
            } else {
                keep = false;  // XMP and other APP1 blocks
            }
            break;
        default:
            if (IsFrameMarker(marker)) ProcessFrame(data, itemLen, marker);
            break;
        }
        // Gives the slot back, so dropped segments do not count towards kMaxSections.
        if (!keep) {
            --sectionsRead_;
            sections_[sectionsRead_] = Section{};
        }
        // Tested after each segment so that the next round's index stays below kMaxSections.
        if (sectionsRead_ >= kMaxSections) {
            SetError("Too many sections in jpg file");
            return false;
        }
    }
}

// Starts at 2, behind the length bytes. CR LF becomes LF, while a lone CR and other control bytes
// become "?"; bytes from 0x80 up pass unchanged. For example a, CR, LF, b, 0x01 is stored as a,
// LF, b, "?".
void qzExifReader::ProcessComment(const uint8_t* data, uint32_t length)
{
    const uint32_t end = std::min(length, kMaxCommentEnd);
    std::string text;
    for (uint32_t i = 2; i < end; ++i) {
        const uint8_t ch = data[i];
        if (ch == '\r' && i + 1 < length && data[i + 1] == '\n') continue;
        text.push_back(ch >= 0x20 || ch == '\n' || ch == '\t' ? static_cast<char>(ch) : '?');
    }
    qzValue v;
    // An empty comment still sets the key, with a value that was given no blob.
    if (!text.empty()) v.SetBlob(text.data(), static_cast<uint32_t>(text.size()));
    SetValue("Comment", v);
}

// Behind the length bytes come the sample precision in data[2], then height, width and component
// count, the numbers big-endian. Height bytes 04 38 give 1080. Three components count as colour.
void qzExifReader::ProcessFrame(const uint8_t* data, uint32_t length, int marker)
{
    if (length < 8) return;  // too short to hold the dimensions and the component count
    SetInt32("Height", (data[3] << 8) | data[4]);
    SetInt32("Width", (data[5] << 8) | data[6]);
    SetInt32("IsColor", data[7] == 3 ? 1 : 0);
    SetInt32("Process", marker);
}

// data starts at the "Exif" signature, past the segment length. The TIFF header follows 6 bytes
// later and is the point from which the directory offsets count.
bool qzExifReader::ProcessExif(const uint8_t* data, uint32_t length)
{
    if (length < 6 || std::memcmp(data, "Exif\0\0", 6) != 0) {
        SetError("Incorrect Exif header");
        return false;
    }
    // 6 signature bytes and the 8-byte TIFF header; this covers the reads up to data[13] below.
    if (length < 14) {
        SetError("Invalid Exif alignment marker.");
        return false;
    }
    if (data[6] == 'I' && data[7] == 'I') {
        motorola_ = false;
    } else if (data[6] == 'M' && data[7] == 'M') {
        motorola_ = true;
    } else {
        SetError("Invalid Exif alignment marker.");
        return false;
    }
    const Block b{data + 6, length - 6, motorola_};
    // 42 is the TIFF check number, read in the byte order just chosen, so a wrong order mark is
    // noticed here too.
    if (b.Get16(data + 8) != 42) {
        SetError("Invalid Exif start (1)");
        return false;
    }
    // The header itself takes bytes 0 to 7, so 8 is the first possible place for a directory;
    // offsets beyond 16 are refused.
    const uint32_t first = b.Get32(data + 10);
    if (first < 8 || first > 16) {
        SetError("Suspicious offset of first IFD value");
        return false;
    }
    // Offsets are relative to one block, so those of an earlier block must not count as seen.
    visited_.clear();
    if (!ProcessExifDir(b, first, 0, false)) return false;

    // Runs after the walk because it needs largestDim_. The factors turn the unit into inches:
    // 4000 pixels at 4000 per inch give 1.0. An unknown unit leaves the factor at 0 and stores 0,
    // while a zero resolution stores nothing.
    if (HasValue("FocalPlaneXResolution") && HasValue("FocalPlaneUnits")) {
        const double res = qzExifRational::FromValue(GetValue("FocalPlaneXResolution")).ToDouble();
        double factor = 0;
        switch (GetValue("FocalPlaneUnits").ToInt32()) {
        case 1:
        case 2: factor = 1.0; break;
        case 3: factor = 0.3937007874; break;
        case 4: factor = 0.03937007874; break;
        case 5: factor = 0.00003937007874; break;
        default: break;
        }
        if (res != 0) {
            qzValue v;
            v.SetFloat(static_cast<float>(largestDim_ * factor / res));
            SetValue("CCDWidth", v);
        }
    }
    return true;
}

// Splits a 12-byte entry into tag, format, count and a 4-byte field. EnterDir must have accepted
// the directory first, since the entry itself is read unchecked. On success value points to bytes
// readable bytes inside the block.
bool qzExifReader::ReadEntry(const Block& b, uint32_t entryOffset, uint16_t& tag, uint16_t& format, uint32_t& count,
                             const uint8_t*& value, uint64_t& bytes)
{
    const uint8_t* entry = b.base + entryOffset;
    tag = b.Get16(entry);
    format = b.Get16(entry + 2);
    count = b.Get32(entry + 4);
    if (format > 12) {
        SetError("Illegal format code in EXIF dir");
        return false;
    }
    // Multiplied in 64 bits: a count of 0x20000000 rationals would wrap to 0 in 32 bits and pass
    // as an inline value.
    bytes = uint64_t(count) * kFormatSize[format];
    // Up to 4 bytes sit in the entry itself, such as one SHORT; three rationals take 24 bytes, so
    // the field holds their offset.
    if (bytes > 4) {
        const uint32_t offset = b.Get32(entry + 8);
        if (!b.Inside(offset, bytes)) {
            SetError("Illegal pointer offset value in EXIF.");
            return false;
        }
        value = b.base + offset;
    } else {
        value = entry + 8;
    }
    return true;
}

// Has to succeed before entries are read. It records the offset in visited_ and checks the two
// count bytes before reading them, then the whole table: 10 entries need 2 + 12 * 10 = 122 bytes.
bool qzExifReader::EnterDir(const Block& b, uint32_t dirOffset, bool tooDeep, uint32_t& entries)
{
    // A directory seen before is a link loop.
    if (tooDeep || !visited_.insert(dirOffset).second) {
        SetError("Illegal subdirectory link");
        return false;
    }
    if (!b.Inside(dirOffset, 2)) {
        SetError("Illegally sized directory");
        return false;
    }
    entries = b.Get16(b.base + dirOffset);
    if (!b.Inside(dirOffset, 2 + uint64_t(12) * entries)) {
        SetError("Illegally sized directory");
        return false;
    }
    return true;
}

// Stores the known tags of one directory and follows its links by recursion, limited by
// kMaxDirDepth and visited_. With thumbnail set, only the thumbnail's offset and size are taken.
// An error anywhere ends the whole walk, but values already stored remain.
bool qzExifReader::ProcessExifDir(const Block& b, uint32_t dirOffset, int depth, bool thumbnail)
{
    uint32_t entries = 0;
    if (!EnterDir(b, dirOffset, depth > kMaxDirDepth, entries)) return false;
    for (uint32_t i = 0; i < entries; ++i) {
        uint16_t tag, format;
        uint32_t count;
        const uint8_t* value;
        uint64_t bytes;
        if (!ReadEntry(b, dirOffset + 2 + 12 * i, tag, format, count, value, bytes)) return false;

        if (tag == kTagExifDir || tag == kTagInteropDir || tag == kTagGpsDir) {
            // A value too short to hold an offset becomes UINT32_MAX, which is at least b.length
            // and so ends in the error below.
            const uint32_t sub = bytes >= 4 ? b.Get32(value) : UINT32_MAX;
            if (sub >= b.length) {
                SetError("Illegal subdirectory link");
                return false;
            }
            if (thumbnail) continue;  // the thumbnail's own directories describe no part of the picture
            if (!(tag == kTagGpsDir ? ProcessGpsDir(b, sub) : ProcessExifDir(b, sub, depth + 1, false))) return false;
            continue;
        }
        // The thumbnail's directory holds its own resolution, orientation and so on: only where
        // the thumbnail lies is taken from it.
        if (thumbnail && tag != kTagThumbnailOffset && tag != kTagThumbnailSize) continue;
        for (const TagKey& t : kMainTags) {
            if (t.tag != tag) continue;
            const double number = b.Convert(value, format, bytes);
            switch (t.stored) {
            case Stored::Block: SetBlock(t.key, value, bytes); break;
            case Stored::Fixed: SetBlock(t.key, value, std::min<uint64_t>(t.fixed, bytes)); break;
            case Stored::Rational: SetRational(t.key, b, format, value, bytes, 0); break;
            case Stored::UInt32: {
                qzValue v;
                // Going through int32_t keeps the low 32 bits: an offset of 3000000000 turns
                // negative and is restored by the cast.
                v.SetUInt32(static_cast<uint32_t>(DoubleToInt32(number)));
                SetValue(t.key, v);
                break;
            }
            case Stored::Int32: {
                int32_t n = DoubleToInt32(number);
                // Values below 50 are scaled by 200, so 2 is stored as 400, while 50 and above
                // stay as they are.
                if (tag == kTagIso && n < 50) n *= 200;
                // Keeps the larger side, 4000 for 4000 x 3000, for the sensor width worked out
                // after the walk.
                if ((tag == kTagWidth || tag == kTagHeight) && n > largestDim_) largestDim_ = n;
                SetInt32(t.key, n);
                break;
            }
            }
            break;
        }
    }

    // The link to the next directory (the thumbnail directory after the first one).
    const uint64_t linkAt = dirOffset + 2 + uint64_t(12) * entries;
    // EnterDir did not check these four bytes. A directory that ends with the block has no link,
    // which is not an error, and neither is a link of 0.
    if (b.Inside(linkAt, 4)) {
        const uint32_t next = b.Get32(b.base + linkAt);
        if (next != 0) {
            if (next >= b.length) {
                SetError("Illegal subdirectory link");
                return false;
            }
            // Whatever directory follows by this link is read as a thumbnail directory, so it
            // cannot overwrite the picture's own tags.
            return ProcessExifDir(b, next, depth + 1, true);
        }
    }
    return true;
}

// Reads the GPS directory, whose tag numbers are a separate set from those in kMainTags. It
// follows no links, so it needs no depth, but its offset still goes into visited_.
bool qzExifReader::ProcessGpsDir(const Block& b, uint32_t dirOffset)
{
    uint32_t entries = 0;
    if (!EnterDir(b, dirOffset, false, entries)) return false;
    for (uint32_t i = 0; i < entries; ++i) {
        uint16_t tag, format;
        uint32_t count;
        const uint8_t* value;
        uint64_t bytes;
        if (!ReadEntry(b, dirOffset + 2 + 12 * i, tag, format, count, value, bytes)) return false;
        // Degrees, minutes and seconds: each rational only when the tag holds it.
        const auto dms = [&](const std::string& prefix, const char* const parts[3]) {
            // The count is stored as it stands, so a user of the map can tell how many parts the
            // tag claimed.
            SetInt32(prefix + ".Component", static_cast<int32_t>(count));
            for (uint32_t n = 0; n < 3; ++n) {
                // Seconds are stored only for a count of exactly 3: a count of 2 sets ".d" and
                // ".m", a count of 1 just ".d".
                if (n == 2 && count != 3) break;
                if (count > n) SetRational(prefix + parts[n], b, format, value, bytes, n);
            }
        };
        static const char* const kDms[3] = {".d", ".m", ".s"};
        switch (tag) {
        case 0: {
            SetBlock("GPS.Version", value, std::min<uint64_t>(4, bytes));
            if (bytes >= 4 && platform::DebugOutputEnabled()) {
                char line[64];
                std::snprintf(line, sizeof line, "GPSVersionID:%2x %2x %2x %2x\n", value[0], value[1], value[2], value[3]);
                platform::DebugOutput(line);
            }
            break;
        }
        // Room for the reference letter and its NUL; longer values are cut to two bytes.
        case 1: SetBlock("GPS.LatitudeRef", value, std::min<uint64_t>(2, bytes)); break;
        case 2: dms("GPS.Latitude", kDms); break;
        case 3: SetBlock("GPS.LongitudeRef", value, std::min<uint64_t>(2, bytes)); break;
        case 4: dms("GPS.Longitude", kDms); break;
        case 5: SetBlock("GPS.AltitudeRef", value, bytes); break;
        case 6: SetRational("GPS.Altitude", b, format, value, bytes, 0); break;
        case 7: {
            static const char* const kHms[3] = {"GPS.TimeStamp.h", "GPS.TimeStamp.m", "GPS.TimeStamp.s"};
            // Takes as many of the three parts as the count names; a count of 2 sets hours and
            // minutes.
            for (uint32_t n = 0; n < 3 && n < count; ++n) SetRational(kHms[n], b, format, value, bytes, n);
            break;
        }
        case 16: SetBlock("GPS.ImageDirectionRef", value, bytes); break;
        case 17: SetRational("GPS.ImageDirection", b, format, value, bytes, 0); break;
        case 18: SetBlock("GPS.MapDatum", value, bytes); break;
        default: break;
        }
    }
    return true;
}

// Adds values under keys that begin with "=", calculated from the tags as stored. A result that is
// already in the map is left alone, so a second call does not recalculate it.
void qzExifReader::AddDerivedValues()
{
    const auto setDouble = [this](const char* key, double d) {
        qzValue v;
        v.SetDouble(d);
        SetValue(key, v);
    };
    if (!HasValue("=CCDWidth") && HasValue("FocalPlaneXResolution") && HasValue("FocalPlaneUnits")) {
        const double res = qzExifRational::FromValue(GetValue("FocalPlaneXResolution")).ToDouble();
        // The factors give millimetres here, not inches as for "CCDWidth": 4000 pixels at 4000 per
        // inch give 25.4.
        double factor = 0;
        switch (GetValue("FocalPlaneUnits").ToInt32()) {
        case 1:
        case 2: factor = 25.4; break;
        case 3: factor = 10; break;
        case 4: factor = 1; break;
        case 5: factor = 0.001; break;
        default: break;
        }
        if (res != 0) setDouble("=CCDWidth", largestDim_ * factor / res);
    }
    if (!HasValue("=ShutterSpeed") && HasValue("ShutterSpeed")) {
        const double s = qzExifRational::FromValue(GetValue("ShutterSpeed")).ToDouble();
        // The tag holds the exposure time as a negative power of two: 7 gives an inverse of 128
        // and a time of 1/128 s, 0.0078125.
        const double inverse = std::exp2(s);
        setDouble("=ShutterSpeedInverse", inverse);
        setDouble("=ShutterSpeed", 1.0 / inverse);
    }
    if (!HasValue("=ApertureFNumber") && HasValue("Aperture")) {
        const double a = qzExifRational::FromValue(GetValue("Aperture")).ToDouble();
        // The tag is twice the base-2 logarithm of the f-number, so 6 gives 2^3 = 8.
        setDouble("=ApertureFNumber", std::exp2(a / 2));
    }
}

}  // namespace libqz
