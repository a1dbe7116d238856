#pragma once
// The provider of the EXIF values ("File.Exif.*"): answers from the raw values that the EXIF job
// stored on the item ("File.Exif.raw." + the reader's key), needs a local file or an item-id list
// for the job, and otherwise asks for it. Values are cached under "File.Exif" with the standard key.
//
// The raw values become the public ones here (MakeValue): the camera, software and copyright
// blocks become texts (one character per byte, up to the first zero byte or the block's end), the
// JPEG comment and the EXIF user comment texts decoded by their character sets, the date block a
// file time, the GPS rationals the texts "35 39 31 (DMS) N", "35 39 (DM) N", "12 34 56" and "90 T",
// the GPS altitude a rational that is negative below sea level; every other name is the raw value
// unchanged (rationals stay 12-byte blocks for the column providers to show). The raw values come from files, so every block is checked for
// its size and rationals are divided in 64 bits: INT32_MIN / -1 gives INT32_MAX, never a trap.

#include "info/provider/TwkItemInfoProviderBase.h"
#include "libqz/qzObject.h"
#include "libqz/qzValue.h"
#include "core/items/TwkQueryInfo.h"

#include <cstdint>
#include <functional>
#include <string>

namespace libqz {
struct qzExifRational;
}

namespace twk {

class TwkItemExifInfoProvider : public libqz::qzObjectRoot<TwkItemExifInfoProvider, TwkItemInfoProviderBase> {
public:
    static constexpr libqz::qzGuid kId{0xE6BC871E, 0xD859, 0x4837, {0xB4, 0xDA, 0x54, 0x39, 0x83, 0xDD, 0x34, 0x68}};

    // Reads one raw value by its item name; false when the item does not hold it.
    using RawLookup = std::function<bool(const std::u16string& rawName, libqz::qzValue& value)>;

    bool CanHandle(TwkQueryInfoArgs& args) override { return args.name.starts_with(u"File.Exif"); }
    TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) override;
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    // The public value of the record's name, made from the item's raw values.
    HRESULT GetInfo(TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return u"File.Exif"; }
    std::u16string GetCacheName(TwkQueryInfoArgs& args) override { return u"File.Exif"; }
    std::u16string GetCacheKey(TwkXItem* item, TwkQueryInfoArgs& args) override { return MakeStandardCacheKey(item); }

    // The public value `name` from the raw values: 0 with `out` set, or TWK_E_QUERYINFO_NOTFOUND.
    static HRESULT MakeValue(const std::u16string& name, const RawLookup& raw, libqz::qzValue& out);
    // The rational a value holds: true only for a 12-byte block.
    static bool RationalOf(const libqz::qzValue& value, libqz::qzExifRational& out);
    // A rational's quotient truncated toward zero, clamped to 32 bits; 0 for a zero denominator or
    // a value that is no rational.
    static int32_t RationalWhole(const libqz::qzValue& value);
    // A text block's bytes, one character each, up to the first zero byte and at most `limit` bytes.
    static std::u16string BlockText(const libqz::qzValue& value, uint32_t limit = UINT32_MAX);
    // The JPEG comment block up to its first zero byte: UTF-8 when well-formed, else CP932.
    static std::u16string CommentText(const libqz::qzValue& value);
    // The EXIF user comment block by its 8-byte character code: "UNICODE" UTF-16 (either byte
    // order), "JIS" JIS X 0208, "ASCII" or undefined (zero bytes) as a JPEG comment. A block
    // without a known code is read whole as a JPEG comment.
    static std::u16string UserCommentText(const libqz::qzValue& value);
};

}  // namespace twk
