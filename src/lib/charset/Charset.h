#pragma once
// Character-set detection tuned for Japanese text, and conversion to UTF-16 through iconv.
//
// Encoding numbers: 1 ISO-2022-JP, 2 CP932, 3 EUC-JP, 4 UTF-16LE, 5 UTF-16BE, 6 UTF-8, 7 UTF-7.
// Every iconv call runs under one process-wide lock.

#include <cstddef>
#include <string>
#include <string_view>

namespace libtwk_iconv {

enum Encoding : int {
    kIso2022Jp = 1,
    kCp932 = 2,
    kEucJp = 3,
    kUtf16Le = 4,
    kUtf16Be = 5,
    kUtf8 = 6,
    kUtf7 = 7,
};

// Readies the converter; true when it can be used.
bool Load();

// The iconv name of an encoding number, or null outside 1-7.
const char* GetEncodingName(int encoding);

// 4 for FF FE, 5 for FE FF, 6 for EF BB BF, 0 when the data begins with no BOM.
int DetectBom(const void* data, size_t length);

// Guesses the encoding (1-6) from the bytes: a BOM decides; then any NUL byte means UTF-16 (big
// endian when most NUL bytes stand at even offsets); an ISO-2022-JP escape; bytes that are
// well-formed UTF-8 with some non-ASCII character are UTF-8; else which of Shift_JIS, EUC-JP and
// UTF-8 has the most evidence. Ties and plain ASCII give CP932. Never UTF-7.
int DetectEncoding(const void* data, size_t length);

// The length of the well-formed UTF-8 sequence starting at p (1-4), 0 when the bytes there are
// invalid, or -1 when the bytes up to end (p < end) are the valid beginning of a sequence that goes
// on beyond it. Overlong forms, encoded surrogates and values above U+10FFFF are invalid, as for the
// converter. Inline: decoders call it for every non-ASCII character.
inline int Utf8SequenceAt(const unsigned char* p, const unsigned char* end)
{
    const unsigned char b = *p;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (b < 0x80) return 1;
    if (b < 0xC2) return 0;
    if (b < 0xE0) {
        need = 2;
    } else if (b < 0xF0) {
        need = 3;
        if (b == 0xE0) lo = 0xA0;
        else if (b == 0xED) hi = 0x9F;
    } else if (b < 0xF5) {
        need = 4;
        if (b == 0xF0) lo = 0x90;
        else if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (int i = 1; i < need; ++i) {
        if (p + i >= end) return -1;
        const unsigned char c = p[i];
        if (i == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) return 0;
    }
    return need;
}

// One conversion from an encoding to UTF-16LE.
class Converter {
public:
    enum Result { kOk = 0,
                  kInvalid = -1,
                  kIncomplete = -2,
                  kOutputFull = -3,
                  kFailed = -4 };

    // A number outside 1-7 counts as UTF-8.
    explicit Converter(int encoding);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return handle_ != kNoHandle; }
    // One conversion step from input into output; lowers both counts by what was consumed and
    // written. kOk when the step finished or produced output; else why it stopped.
    int Convert(const void* input, void* output, size_t* output_left, size_t* input_left);

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;
};

// The bytes converted to UTF-16. An invalid byte becomes U+FFFD and conversion goes on after it; an
// incomplete sequence at the end becomes U+FFFD. Empty when the encoding cannot be converted. A BOM
// is kept.
std::u16string ToWide(std::string_view bytes, int encoding);
// The same through an open converter, which is back in its first state afterwards, so one converter
// serves many pieces of text. Without replaceIncompleteTail a sequence cut off by the end of the
// bytes is dropped (the bytes were cut at a size limit, not damaged).
std::u16string ToWide(Converter& converter, std::string_view bytes, bool replaceIncompleteTail);

}  // namespace libtwk_iconv
