/*
 * Turns the raw EXIF blocks stored with an item into the values shown for it. QueryInfo first
 * checks whether the item's EXIF state is ready; if so, GetInfo wraps the item in a lookup
 * function and MakeValue derives the named value from the raw ones, else the caller is told to
 * wait or to run a job. MakeValue reaches raw values only through that lookup, so it does not
 * depend on the item itself. The helpers check a block's kind and size before reading its bytes,
 * since the contents come from files.
 */
#include "info/provider/TwkItemExifInfoProvider.h"

#include "charset/Charset.h"
#include "libqz/qzExifReader.h"
#include "libqz/qzFormat.h"
#include "libqz/qzString.h"
#include "platform/text/utf.h"
#include "info/query/TwkQueryInfoExifJob.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkXItem.h"
#include "core/base/TwkUtil_DateTime.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace twk {

namespace {

using libqz::qzValue;
using RawLookup = TwkItemExifInfoProvider::RawLookup;

// Names whose raw block is plain text; MakeValue passes these through BlockText. A name left out
// of this table and of the later cases is returned as its raw block.
constexpr std::u16string_view kTextNames[] = {
    u"File.Exif.CameraMake",
    u"File.Exif.CameraModel",
    u"File.Exif.Software",
    u"File.Exif.Copyright",
};

// The EXIF date block holds the 19-character date and its terminator.
constexpr uint32_t kDateBytes = 20;

bool Has(const RawLookup& raw, const std::u16string& name, qzValue& value) { return raw(name, value); }

bool Has(const RawLookup& raw, const std::u16string& name)
{
    qzValue ignored;
    return raw(name, ignored);
}

// The first byte of a reference block ("N", "E", "T", ...); 0 when there is none.
char16_t RefLetter(const RawLookup& raw, const std::u16string& name)
{
    qzValue ref;
    if (!Has(raw, name, ref) || ref.GetKind() != qzValue::kBlob || ref.GetSize() == 0) return 0;
    return ref.GetBlob()[0];
}

// "35 39 31 (DMS) N" or "35 39 (DM) N" from "<base>.d", ".m", ".s" and "<base>Ref"; false without
// the component count, which the reader stores with every position.
bool PositionText(const RawLookup& raw, const std::u16string& base, std::u16string& text)
{
    // Only the presence of the count matters here; its value is not read. If the count exists but
    // degrees or minutes are missing, the result is true with an empty text, so MakeValue succeeds
    // with an empty string.
    if (!Has(raw, base + u".Component")) return false;
    text.clear();
    qzValue d, m, s;
    if (Has(raw, base + u".d", d) && Has(raw, base + u".m", m)) {
        const int32_t wd = TwkItemExifInfoProvider::RationalWhole(d);
        const int32_t wm = TwkItemExifInfoProvider::RationalWhole(m);
        if (Has(raw, base + u".s", s))
            text = libqz::qzFormat(u"%d %d %d (DMS)", wd, wm, TwkItemExifInfoProvider::RationalWhole(s));
        else
            text = libqz::qzFormat(u"%d %d (DM)", wd, wm);
        if (const char16_t ref = RefLetter(raw, base + u"Ref")) {
            text += u' ';
            text += ref;
        }
    }
    return true;
}

// The block's bytes up to the first zero byte.
std::string_view BlockBytes(const qzValue& value)
{
    if (value.GetKind() != qzValue::kBlob || !value.GetBlob()) return {};
    const std::string_view bytes(reinterpret_cast<const char*>(value.GetBlob()), value.GetSize());
    // Without a zero byte, find gives npos and substr keeps the whole block, so an unterminated
    // block is read to its end and no further.
    return bytes.substr(0, bytes.find('\0'));
}

// Text in no declared character set: UTF-8 when it is well-formed, else the Japanese system code
// page of the cameras and programs that wrote such text before UTF-8.
std::u16string TextOfUnknownCharset(std::string_view bytes)
{
    std::u16string text = platform::Utf8ToUtf16(bytes);
    // One unit that stands for an undecodable byte is enough to reject UTF-8 for the whole text,
    // which is then decoded again from the original bytes.
    if (std::none_of(text.begin(), text.end(), platform::IsEscapedByte)) return text;
    return libtwk_iconv::ToWide(bytes, libtwk_iconv::kCp932);
}

// UTF-16 of unknown byte order (writers differ, and the block no longer tells the file's order): a
// mark decides, else the order that reads as more characters of Japanese or Latin text.
std::u16string Utf16Text(std::string_view bytes)
{
    // -1 means undecided, 1 big-endian and 0 little-endian. A mark is removed once it has decided,
    // so it does not become a character of the text.
    int bigEndian = -1;
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF) {
        bigEndian = 1;
        bytes.remove_prefix(2);
    } else if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
        bigEndian = 0;
        bytes.remove_prefix(2);
    }
    // An odd last byte is dropped by the division, which keeps unitAt inside the block.
    const size_t units = bytes.size() / 2;
    const auto unitAt = [&](size_t i, bool big) {
        const auto a = static_cast<uint8_t>(bytes[2 * i]), b = static_cast<uint8_t>(bytes[2 * i + 1]);
        return static_cast<char16_t>(big ? (a << 8) | b : (b << 8) | a);
    };
    if (bigEndian < 0) {
        const auto score = [&](bool big) {
            size_t n = 0;
            for (size_t i = 0; i < units; ++i) {
                const char16_t c = unitAt(i, big);
                if (c == 0) break;
                // Counts printable ASCII, Japanese punctuation and kana, common ideographs, and
                // full-width and half-width forms. The bytes 30 42 read as 0x3042 in big-endian
                // order and count; in little-endian order they give 0x4230, which lies in none of
                // the ranges, so big-endian wins.
                n += (c >= 0x20 && c < 0x7F) || (c >= 0x3000 && c < 0x3100) || (c >= 0x4E00 && c < 0xA000) ||
                     (c >= 0xFF00 && c < 0xFFF0);
            }
            return n;
        };
        // A tie, including an empty text, goes to little-endian.
        bigEndian = score(true) > score(false) ? 1 : 0;
    }
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = unitAt(i, bigEndian == 1);
        if (c == 0) break;
        text += c;
    }
    return text;
}

// JIS X 0208 as two bytes a character, with or without the escapes of ISO-2022-JP; with the high
// bits set, EUC-JP.
std::u16string JisText(std::string_view bytes)
{
    // High bits are tested first because ISO-2022-JP is a seven-bit encoding, so such bytes cannot
    // belong to it.
    if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; }))
        return libtwk_iconv::ToWide(bytes, libtwk_iconv::kEucJp);
    if (bytes.find('\x1B') != std::string_view::npos) return libtwk_iconv::ToWide(bytes, libtwk_iconv::kIso2022Jp);
    // Bare two-byte codes get the escape that selects JIS X 0208 in front and the return to ASCII
    // behind, so the ISO-2022-JP decoder can read them. The bytes 24 22 then decode to the
    // hiragana "a".
    return libtwk_iconv::ToWide("\x1B$B" + std::string(bytes) + "\x1B(B", libtwk_iconv::kIso2022Jp);
}

}  // namespace

std::u16string TwkItemExifInfoProvider::CommentText(const qzValue& value)
{
    return TextOfUnknownCharset(BlockBytes(value));
}

std::u16string TwkItemExifInfoProvider::UserCommentText(const qzValue& value)
{
    if (value.GetKind() != qzValue::kBlob || !value.GetBlob()) return {};
    const std::string_view block(reinterpret_cast<const char*>(value.GetBlob()), value.GetSize());
    // Too short to hold the eight-byte character code, so all of it is taken as text.
    if (block.size() < 8) return TextOfUnknownCharset(block.substr(0, block.find('\0')));
    const std::string_view code = block.substr(0, 8), rest = block.substr(8);
    const auto upToZero = [](std::string_view b) { return b.substr(0, b.find('\0')); };
    // The lengths are given explicitly because the codes contain zero bytes, at which a plain
    // literal would end. The UTF-16 text is passed uncut: "A" is 00 41 in big-endian order, so
    // cutting at the first zero byte would lose it. Utf16Text stops at a zero unit instead.
    if (code == std::string_view("UNICODE\0", 8)) return Utf16Text(rest);
    if (code == std::string_view("JIS\0\0\0\0\0", 8)) return JisText(upToZero(rest));
    // "ASCII" and the undefined code (eight zero bytes), which writers fill with any text.
    if (code == std::string_view("ASCII\0\0\0", 8) || code == std::string_view("\0\0\0\0\0\0\0\0", 8))
        return TextOfUnknownCharset(upToZero(rest));
    // No known code: the block is text from its start.
    return TextOfUnknownCharset(upToZero(block));
}

bool TwkItemExifInfoProvider::RationalOf(const qzValue& value, libqz::qzExifRational& out)
{
    // FromValue is reached only when the size matches exactly, so a shorter or longer block is
    // refused and out stays untouched.
    if (value.GetKind() != qzValue::kBlob || value.GetSize() != sizeof(libqz::qzExifRational)) return false;
    out = libqz::qzExifRational::FromValue(value);
    return true;
}

// The quotient truncated toward zero: 71/2 gives 35 and -7/2 gives -3. A value that is no
// rational, or one with a zero denominator, gives 0, which callers cannot tell from a real zero.
int32_t TwkItemExifInfoProvider::RationalWhole(const qzValue& value)
{
    libqz::qzExifRational r;
    if (!RationalOf(value, r) || r.denominator == 0) return 0;
    int64_t whole = 0;
    if (r.isSigned) {
        // The stored bits are read as signed 32-bit numbers and then widened. Dividing in 64 bits
        // keeps -2147483648 / -1 from overflowing; its result, 2147483648, is clamped to
        // 2147483647 below.
        whole = int64_t{static_cast<int32_t>(r.numerator)} / int64_t{static_cast<int32_t>(r.denominator)};
    } else {
        whole = static_cast<int64_t>(uint64_t{r.numerator} / uint64_t{r.denominator});
    }
    return static_cast<int32_t>(
        std::clamp<int64_t>(whole, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::u16string TwkItemExifInfoProvider::BlockText(const qzValue& value, uint32_t limit)
{
    if (value.GetKind() != qzValue::kBlob) return {};
    const auto* bytes = reinterpret_cast<const char*>(value.GetBlob());
    const size_t size = std::min(value.GetSize(), limit);
    if (!bytes || size == 0) return {};
    // The search is bounded by the block's size and the limit, so a text without a terminator ends
    // there.
    const void* zero = std::memchr(bytes, 0, size);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
    return libqz::qzAsciiToWide(std::string_view(bytes, length));
}

HRESULT TwkItemExifInfoProvider::MakeValue(const std::u16string& name, const RawLookup& raw, qzValue& out)
{
    // Maps the public name to the stored one: "File.Exif.GPS.Altitude" becomes
    // "File.Exif.raw.GPS.Altitude".
    const std::u16string rawName = libqz::qzReplaceAll(name, u"File.Exif.", u"File.Exif.raw.");
    qzValue v;
    if (std::find(std::begin(kTextNames), std::end(kTextNames), name) != std::end(kTextNames)) {
        if (!Has(raw, rawName, v) || v.GetKind() != qzValue::kBlob) return TWK_E_QUERYINFO_NOTFOUND;
        out.SetWideString(BlockText(v));
        return S_OK;
    }
    if (name == u"File.Exif.Comment" || name == u"File.Exif.Comments") {
        if (!Has(raw, rawName, v) || v.GetKind() != qzValue::kBlob) return TWK_E_QUERYINFO_NOTFOUND;
        out.SetWideString(name == u"File.Exif.Comment" ? CommentText(v) : UserCommentText(v));
        return S_OK;
    }
    if (name == u"File.Exif.GPS.Altitude") {
        // The altitude is changed only when it is a proper rational and its reference block starts
        // with 1; otherwise the raw value goes out as stored.
        if (!Has(raw, rawName, v)) return TWK_E_QUERYINFO_NOTFOUND;
        qzValue ref;
        libqz::qzExifRational r;
        // Reference 1 means below sea level: the value counts downward from there.
        if (RationalOf(v, r) && Has(raw, u"File.Exif.raw.GPS.AltitudeRef", ref) && ref.GetKind() == qzValue::kBlob &&
            ref.GetSize() >= 1 && ref.GetBlob()[0] == 1) {
            // Widened to 64 bits so that the sign changes and the full unsigned range cannot
            // overflow.
            int64_t num = r.isSigned ? int64_t{static_cast<int32_t>(r.numerator)} : int64_t{r.numerator};
            int64_t den = r.isSigned ? int64_t{static_cast<int32_t>(r.denominator)} : int64_t{r.denominator};
            if (den < 0) {
                num = -num;
                den = -den;
            }
            // The result is stored as signed, so an unsigned denominator above 2147483647 must
            // shrink. Halving both parts nearly keeps the quotient: 4294967295/4294967295 becomes
            // 2147483647/2147483647.
            while (den > std::numeric_limits<int32_t>::max()) {
                num /= 2;
                den /= 2;
            }
            // Clamping to a range symmetric around zero lets the negated numerator fit 32 bits:
            // 35/1 becomes -35/1, and 4000000000/1 becomes -2147483647/1.
            num = -std::clamp<int64_t>(num, -std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
            // Without the signed flag, readers would take the bits of -35 as 4294967261.
            r.isSigned = 1;
            r.numerator = static_cast<uint32_t>(static_cast<int32_t>(num));
            r.denominator = static_cast<uint32_t>(den);
            v.SetBlob(&r, sizeof r);
        }
        out = v;
        return S_OK;
    }
    if (name == u"File.Exif.DateTime") {
        FILETIME ft;
        // A date that does not parse counts as not found. A good one is stored as the bytes of a
        // FILETIME, not as text.
        if (!Has(raw, rawName, v) || v.GetKind() != qzValue::kBlob ||
            !util::ParseExifDateTime(BlockText(v, kDateBytes), &ft))
            return TWK_E_QUERYINFO_NOTFOUND;
        out.SetBlob(&ft, sizeof ft);
        return S_OK;
    }
    // The ".String" names are put together from several raw values. If the parts are missing,
    // control falls through to the raw lookup at the end under the name's own raw form.
    std::u16string text;
    if (name == u"File.Exif.GPS.Latitude.String" || name == u"File.Exif.GPS.Longitude.String") {
        const std::u16string base =
            name == u"File.Exif.GPS.Latitude.String" ? u"File.Exif.raw.GPS.Latitude" : u"File.Exif.raw.GPS.Longitude";
        if (PositionText(raw, base, text)) {
            out.SetWideString(text);
            return S_OK;
        }
    } else if (name == u"File.Exif.GPS.TimeStamp.String") {
        qzValue h, m, s;
        if (Has(raw, u"File.Exif.raw.GPS.TimeStamp.h", h) && Has(raw, u"File.Exif.raw.GPS.TimeStamp.m", m) &&
            Has(raw, u"File.Exif.raw.GPS.TimeStamp.s", s)) {
            out.SetWideString(libqz::qzFormat(u"%d %d %d", RationalWhole(h), RationalWhole(m), RationalWhole(s)));
            return S_OK;
        }
    } else if (name == u"File.Exif.GPS.ImageDirection.String") {
        if (Has(raw, u"File.Exif.raw.GPS.ImageDirection", v)) {
            const int32_t whole = RationalWhole(v);
            const char16_t ref = RefLetter(raw, u"File.Exif.raw.GPS.ImageDirectionRef");
            // Only whole degrees are shown: 4512/100 with reference "T" gives "45 T", and "45"
            // without a reference.
            out.SetWideString(ref ? libqz::qzFormat(u"%d %c", whole, ref) : libqz::qzFormat(u"%d", whole));
            return S_OK;
        }
    }
    if (!Has(raw, rawName, v)) return TWK_E_QUERYINFO_NOTFOUND;
    out = v;
    return S_OK;
}

TwkXJob* TwkItemExifInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    // The job is made for the item, not for the single name asked, so args is not used.
    return MakeItemJob<TwkQueryInfoExifJob>(item);
}

HRESULT TwkItemExifInfoProvider::GetInfo(TwkQueryInfoArgs& args)
{
    TwkXItem* item = args.GetItem();
    if (!item) return TWK_E_QUERYINFO_NOTFOUND;
    // The lookup holds the item's bare pointer and is used only during this call. A name the item
    // does not have gives false without GetInfo being called.
    const RawLookup raw = [item](const std::u16string& rawName, qzValue& value) {
        return item->HasInfo(rawName) && item->GetInfo(rawName, value);
    };
    const HRESULT hr = MakeValue(args.name, raw, args.value);
    args.AddLog(u"TwkItemExifInfoProvider.GetInfo: [%08X] name[%s]", static_cast<uint32_t>(hr), args.name);
    return hr;
}

// The order of the checks matters. Ready values are answered at once, and a running job is
// reported as such before anything else is asked for. Only then are the values the job needs
// checked, and their failure code is returned if they are not there. TWK_E_QUERYINFO_JOB is the
// answer only when nothing stands in the way of a job; none is started here.
HRESULT TwkItemExifInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    if (!args.GetItem()) return E_INVALIDARG;
    const HRESULT state = CheckProp(args, GetName());
    if (state >= 0) return GetInfo(args);
    if (state == TWK_E_QUERYINFO_JOBRUNNING) return state;
    const HRESULT needs = CheckNeeds(args, {u"Private.LocalName.Temp", u"File.FullItemIdList"});
    if (needs < 0) return needs;
    return TWK_E_QUERYINFO_JOB;
}

}  // namespace twk
