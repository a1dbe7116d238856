// Fuzz target for the road from a JPEG header to the cells of the EXIF and GPS columns: any byte
// string is read as a JPEG header, every value found is stored under its item name, every public
// EXIF name is made from those values and shown and compared by its column. The bytes themselves
// are also offered to every column as a block. Nothing may fault, whatever the values hold.
//
// Built with -DTWK_BUILD_FUZZ=ON, like the other targets (see exif_reader_fuzz.cpp).
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "info/provider/TwkColumnProviders.h"
#include "info/provider/TwkItemExifInfoProvider.h"
#include "libqz/qzExifReader.h"
#include "libqz/qzString.h"

namespace {

using libqz::qzValue;

twk::TwkXColumnProvider* Exif()
{
    static twk::TwkXColumnProvider* const provider = QZ_NEW(twk::TwkExifColumnProvider);
    return provider;
}

twk::TwkXColumnProvider* Gps()
{
    static twk::TwkXColumnProvider* const provider = QZ_NEW(twk::TwkExifGPSColumnProvider);
    return provider;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    libqz::qzExifReader::Map map;
    libqz::qzExifReader reader(&map);
    // Values stored before a failure stay in the map: they are used too.
    reader.ReadSections(f);
    std::fclose(f);
    reader.AddDerivedValues();

    std::map<std::u16string, qzValue> raw;
    for (const auto& [key, value] : map) raw.emplace(u"File.Exif.raw." + libqz::qzAsciiToWide(key), value);
    const twk::TwkItemExifInfoProvider::RawLookup lookup = [&raw](const std::u16string& name, qzValue& value) {
        const auto it = raw.find(name);
        if (it == raw.end()) return false;
        value = it->second;
        return true;
    };

    qzValue bytes;
    bytes.SetBlob(data, static_cast<uint32_t>(size));
    std::u16string text;
    for (twk::TwkXColumnProvider* provider : {Exif(), Gps()}) {
        qzValue previous;
        for (int32_t column = 0; column < provider->GetColumnCount(); ++column) {
            twk::TwkColumnInfo info;
            provider->GetColumn(column, &info);
            qzValue value;
            if (twk::TwkItemExifInfoProvider::MakeValue(info.key, lookup, value) >= 0) {
                provider->FormatValue(text, column, value, nullptr);
                provider->Compare(column, value, previous);
                provider->Compare(column, value, bytes);
                previous = value;
            }
            provider->FormatValue(text, column, bytes, nullptr);
        }
    }
    for (const char16_t* name : {u"File.Exif.Comments", u"File.Exif.DateTime", u"File.Exif.=ApertureFNumber"}) {
        qzValue value;
        twk::TwkItemExifInfoProvider::MakeValue(name, lookup, value);
    }
    twk::TwkItemExifInfoProvider::RationalWhole(bytes);
    twk::TwkItemExifInfoProvider::BlockText(bytes, 20);
    return 0;
}
