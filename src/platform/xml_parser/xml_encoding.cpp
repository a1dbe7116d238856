#include "platform/xml_parser/xml_encoding.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <strings.h>

namespace platform::xml_detail {

namespace {

// A multi-byte family: the names a document may declare, the iconv name and the length of each
// sequence by its first byte (0 for a byte that stands alone).
struct Family {
    const char* const* names;
    const char* iconv_name;
    int (*length)(unsigned char lead);
};

int ShiftJisLength(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 0; }

int EucJpLength(unsigned char b)
{
    if (b == 0x8F) return 3;
    return b == 0x8E || (b >= 0xA1 && b <= 0xFE) ? 2 : 0;
}

// The Windows form of Shift_JIS keeps 0x5C as the backslash, which XML markup needs.
const char* const kShiftJisNames[] = {"Shift_JIS", "Shift-JIS", "SJIS", "x-sjis", "MS_Kanji", "csShiftJIS",
                                      "Windows-31J", "CP932", "MS932", nullptr};
const char* const kEucJpNames[] = {"EUC-JP", "EUCJP", "x-euc-jp", "csEUCPkdFmtJapanese", nullptr};

const Family kFamilies[] = {
    {kShiftJisNames, "CP932", ShiftJisLength},
    {kEucJpNames, "EUC-JP", EucJpLength},
};

const Family* FindFamily(const char* name)
{
    for (const auto& f : kFamilies)
        for (const char* const* n = f.names; *n; ++n)
            if (strcasecmp(*n, name) == 0) return &f;
    return nullptr;
}

struct Decoder {
    iconv_t cd;
    int map[256];
};

// One character of n bytes as a Unicode scalar; -1 when the bytes are not exactly one character
// below U+10000 (expat takes no more).
int DecodeOne(iconv_t cd, const char* s, size_t n, bool* incomplete = nullptr)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(s);
    size_t in_left = n;
    unsigned char out[8];
    char* op = reinterpret_cast<char*>(out);
    size_t out_left = sizeof(out);
    const size_t r = iconv(cd, &in, &in_left, &op, &out_left);
    if (incomplete) *incomplete = r == static_cast<size_t>(-1) && errno == EINVAL;
    if (r == static_cast<size_t>(-1) || in_left != 0 || sizeof(out) - out_left != 4) return -1;
    const uint32_t c = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
    return c <= 0xFFFF && !(c >= 0xD800 && c <= 0xDFFF) ? static_cast<int>(c) : -1;
}

int XMLCALL Convert(void* data, const char* s)
{
    auto* d = static_cast<Decoder*>(data);
    const int n = -d->map[static_cast<unsigned char>(*s)];
    return n >= 2 ? DecodeOne(d->cd, s, static_cast<size_t>(n)) : -1;
}

void XMLCALL Release(void* data)
{
    auto* d = static_cast<Decoder*>(data);
    iconv_close(d->cd);
    delete d;
}

}  // namespace

int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    if (!name || !info) return XML_STATUS_ERROR;
    const Family* family = FindFamily(name);
    const iconv_t cd = iconv_open("UTF-32LE", family ? family->iconv_name : name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return XML_STATUS_ERROR;

    auto* d = new Decoder{cd, {}};
    bool multi_byte = false;
    for (int b = 0; b < 256; ++b) {
        const int length = family ? family->length(static_cast<unsigned char>(b)) : 0;
        if (length) {
            d->map[b] = -length;
            multi_byte = true;
            continue;
        }
        const char byte = static_cast<char>(b);
        bool incomplete = false;
        d->map[b] = DecodeOne(cd, &byte, 1, &incomplete);
        // A lead byte of an encoding we have no sequence table for: it cannot be described. Within a
        // known family such a byte starts nothing valid.
        if (incomplete && family) {
            d->map[b] = -1;
        } else if (incomplete) {
            Release(d);
            return XML_STATUS_ERROR;
        }
    }
    std::memcpy(info->map, d->map, sizeof(d->map));
    info->data = d;
    info->convert = multi_byte ? Convert : nullptr;
    info->release = Release;
    return XML_STATUS_OK;
}

}  // namespace platform::xml_detail
