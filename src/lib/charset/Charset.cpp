#include "charset/Charset.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <mutex>
#include <vector>

namespace libtwk_iconv {

namespace {

std::mutex g_lock;  // serialises every iconv call

iconv_t Handle(intptr_t h) { return reinterpret_cast<iconv_t>(h); }

constexpr char16_t kReplacement = 0xFFFD;

// UTF-16 without a mark: the zero bytes of ASCII characters stand at odd offsets in little-endian
// text and at even offsets in big-endian text.
int Utf16ByteOrder(const unsigned char* p, size_t length)
{
    size_t even = 0, odd = 0;
    for (size_t i = 0; i < length; ++i)
        if (p[i] == 0) ++((i & 1) ? odd : even);
    return even > odd ? kUtf16Be : kUtf16Le;
}

// True when the bytes hold a non-ASCII character and are well-formed UTF-8 throughout (no overlong
// form, encoded surrogate or value past U+10FFFF); a sequence cut by the end of the sample counts
// as well-formed, since the sample is the start of a longer text.
bool IsUtf8WithNonAscii(const unsigned char* p, size_t length)
{
    bool nonAscii = false;
    for (size_t i = 0; i < length;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        const int n = Utf8SequenceAt(p + i, p + length);
        if (n < 0) return true;
        if (n == 0) return false;
        i += static_cast<size_t>(n);
    }
    return nonAscii;
}

}  // namespace

bool Load() { return true; }

const char* GetEncodingName(int encoding)
{
    static const char* const kNames[] = {"ISO-2022-JP", "CP932", "EUC-JP", "UTF-16LE", "UTF-16BE", "UTF-8", "UTF-7"};
    return encoding >= 1 && encoding <= 7 ? kNames[encoding - 1] : nullptr;
}

int DetectBom(const void* data, size_t length)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p) return 0;
    if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return kUtf8;
    if (length >= 2 && p[0] == 0xFF && p[1] == 0xFE) return kUtf16Le;
    if (length >= 2 && p[0] == 0xFE && p[1] == 0xFF) return kUtf16Be;
    return 0;
}

int DetectEncoding(const void* data, size_t length)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p || length == 0) return kCp932;
    // A mark decides: UTF-16 of kanji alone holds no zero byte for the scan below to find.
    if (const int bom = DetectBom(p, length)) return bom;

    int escape = 0;  // ISO-2022-JP: 1 after ESC, 2 after ESC $ or ESC (
    bool sjis_plausible = true, sjis_open = false;
    long sjis = 0;
    bool euc_pending = false;
    long euc = 0;
    bool utf8_plausible = true;
    int utf8_state = 0;
    unsigned char utf8_lead = 0;
    long utf8 = 0;

    for (size_t i = 0; i < length; ++i) {
        const unsigned char b = p[i];
        if (b == 0) return Utf16ByteOrder(p, length);

        if (escape == 0) {
            if (b == 0x1B) escape = 1;
        } else if (escape == 1) {
            escape = (b == 0x24 || b == 0x28) ? 2 : 0;
        } else {
            if (b == 0x40 || b == 0x42 || b == 0x4A) return kIso2022Jp;
            escape = 0;
        }

        if (sjis_plausible) {
            if (!sjis_open) {
                sjis_open = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            } else if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) {
                ++sjis;
                sjis_open = false;
            } else {
                sjis_plausible = false;
            }
        }

        if (b == 0x8E) {
            euc_pending = true;
        } else if (b >= 0xA1 && b <= 0xFE) {
            if (euc_pending) ++euc;
            euc_pending = !euc_pending;
        }

        if (utf8_plausible) {
            if (utf8_state == 0) {
                if (b >= 0xC0 && b <= 0xEF) {
                    utf8_lead = b;
                    utf8_state = 1;
                }
            } else if (utf8_state == 1) {
                if (b >= 0x80 && b <= 0xBF) {
                    if (utf8_lead <= 0xDF) {
                        ++utf8;
                        utf8_state = 0;
                    } else {
                        utf8_state = 2;
                    }
                } else {
                    utf8_plausible = false;
                }
            } else {
                ++utf8;
                utf8_state = 0;
            }
        }
    }

    // Text in Shift_JIS or EUC-JP is almost never well-formed UTF-8, while UTF-8 of mostly kanji
    // gives the counts below as much Shift_JIS evidence as UTF-8 evidence.
    if (IsUtf8WithNonAscii(p, length)) return kUtf8;

    const long s = sjis_plausible ? sjis : 0;
    const long u = utf8_plausible ? utf8 : 0;
    if (utf8_plausible && u > s && u > euc) return kUtf8;
    if (euc > u && euc > s) return kEucJp;
    return kCp932;
}

Converter::Converter(int encoding)
{
    const char* name = GetEncodingName(encoding);
    if (!name) name = GetEncodingName(kUtf8);
    std::lock_guard<std::mutex> lock(g_lock);
    const iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd != reinterpret_cast<iconv_t>(-1)) handle_ = reinterpret_cast<intptr_t>(cd);
}

Converter::~Converter()
{
    if (!IsOpen()) return;
    std::lock_guard<std::mutex> lock(g_lock);
    iconv_close(Handle(handle_));
}

int Converter::Convert(const void* input, void* output, size_t* output_left, size_t* input_left)
{
    if (!IsOpen() || !output_left || !input_left) return kFailed;
    char* in = static_cast<char*>(const_cast<void*>(input));
    char* out = static_cast<char*>(output);
    const size_t output_before = *output_left;
    size_t result;
    int error;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        result = iconv(Handle(handle_), &in, input_left, &out, output_left);
        error = errno;
    }
    if (result != static_cast<size_t>(-1) || *output_left != output_before) return kOk;
    switch (error) {
    case E2BIG: return kOutputFull;
    case EINVAL: return kIncomplete;
    case EILSEQ: return kInvalid;
    default: return kFailed;
    }
}

std::u16string ToWide(std::string_view bytes, int encoding)
{
    if (bytes.empty()) return {};
    Converter converter(encoding);
    if (!converter.IsOpen()) return {};
    return ToWide(converter, bytes, true);
}

std::u16string ToWide(Converter& converter, std::string_view bytes, bool replaceIncompleteTail)
{
    if (bytes.empty() || !converter.IsOpen()) return {};
    // One UTF-16 unit per input byte covers every supported encoding; a little more for tiny inputs.
    std::vector<char16_t> buffer(bytes.size() + 8);
    const size_t buffer_bytes = buffer.size() * sizeof(char16_t);
    std::u16string out;
    const char* in = bytes.data();
    size_t in_left = bytes.size();
    while (in_left > 0) {
        size_t out_left = buffer_bytes;
        const size_t in_before = in_left;
        const int r = converter.Convert(in, buffer.data(), &out_left, &in_left);
        if (r == Converter::kFailed) return {};
        out.append(buffer.data(), (buffer_bytes - out_left) / sizeof(char16_t));
        in += in_before - in_left;
        if (r == Converter::kIncomplete) {
            // A sequence cut off by the end of the input.
            if (replaceIncompleteTail) out += kReplacement;
            break;
        }
        if (r == Converter::kInvalid || (in_left == in_before && out_left == buffer_bytes)) {
            // Skip the offending byte so that every step makes progress.
            out += kReplacement;
            ++in;
            --in_left;
        }
    }
    // Let a stateful decoder hand over what it still holds; this also returns it to its first state.
    size_t out_left = buffer_bytes, none = 0;
    if (converter.Convert(nullptr, buffer.data(), &out_left, &none) == Converter::kOk)
        out.append(buffer.data(), (buffer_bytes - out_left) / sizeof(char16_t));
    return out;
}

}  // namespace libtwk_iconv
