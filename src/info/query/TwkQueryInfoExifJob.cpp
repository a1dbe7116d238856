/*
 * Reads the EXIF values of an item's local file and puts them on the item under raw names. The job
 * first asks for the local path and then for the item's name through nested queries, and leaves at
 * once if either parks it. A JPEG name leads to ReadRawValues and one stored value per entry;
 * after that the fixed names are marked for every kind of file.
 */
#include "info/query/TwkQueryInfoExifJob.h"

#include "libqz/qzExifReader.h"
#include "libqz/qzProfiler.h"
#include "libqz/qzString.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

// The size is part of the type: with fewer names than declared, the rest would be null pointers,
// from which OnMain would build strings.
const std::array<const char16_t*, 27> TwkQueryInfoExifJob::kMarkedNames = {
    u"File.Exif.raw.CameraMake",
    u"File.Exif.raw.CameraModel",
    u"File.Exif.raw.DateTime",
    u"File.Exif.raw.Version",
    u"File.Exif.raw.Width",
    u"File.Exif.raw.Height",
    u"File.Exif.raw.ResolutionUnit",
    u"File.Exif.raw.XResolution",
    u"File.Exif.raw.YResolution",
    u"File.Exif.raw.Orientation",
    u"File.Exif.raw.IsColor",
    u"File.Exif.raw.FlashUsed",
    u"File.Exif.raw.FocalLength",
    u"File.Exif.raw.ExposureTime",
    u"File.Exif.raw.Brightness",
    u"File.Exif.raw.ApertureFNumber",
    u"File.Exif.raw.Distance",
    u"File.Exif.raw.ISOEquivalent",
    u"File.Exif.raw.ExposureBias",
    u"File.Exif.raw.WhiteBalance",
    u"File.Exif.raw.MeteringMode",
    u"File.Exif.raw.ExposureProgram",
    u"File.Exif.raw.CompressionLevel",
    u"File.Exif.raw.Process",
    u"File.Exif.raw.Comments",
    u"File.Exif.raw.Software",
    u"File.Exif.raw.Copyright",
};

bool TwkQueryInfoExifJob::ReadRawValues(const std::u16string& path, std::map<std::u16string, libqz::qzValue>& out)
{
    out.clear();
    libqz::qzExifReader::Map map;
    libqz::qzExifReader reader(&map);
    if (!reader.ReadFile(path)) return false;
    // Has to run before the loop below, which copies what the map holds at that moment.
    reader.AddDerivedValues();
    for (const auto& [key, value] : map) out.emplace(u"File.Exif.raw." + libqz::qzAsciiToWide(key), value);
    return true;
}

void TwkQueryInfoExifJob::OnMain()
{
    SetResult(S_OK);
    if (!GetItem()) {
        SetResult(TWK_JOB_NO_ITEM);
        return;
    }
    libqz::qzProfileScope profile("TwkQueryInfoExifJob");

    std::u16string path;
    const HRESULT localResult = QueryNestedText(u"Private.LocalName.Temp", path);
    // Checked before the result is judged, or a job that is only waiting would end as E_FAIL.
    if (IsParked()) return;
    if (localResult < 0 || path.empty()) {
        SetResult(E_FAIL);
        return;
    }
    // The item's own name tells the kind: a temporary copy's name does not.
    std::u16string itemName;
    // The result is not looked at: a name that cannot be had stays empty, and the path takes its
    // place.
    QueryNestedText(u"File.Name", itemName);
    if (IsParked()) return;
    if (itemName.empty()) itemName = path;

    const TwkSys* sys = CoreSys();
    const bool cacheable = sys ? sys->cacheExif.load() : true;
    // Another extension or a refused file is no error: nothing is stored, the result stays S_OK
    // and the marks below are still set.
    if (util::MatchExt(u"jpg;jpeg", itemName, u';', true)) {
        std::map<std::u16string, libqz::qzValue> values;
        if (ReadRawValues(path, values)) {
            for (const auto& [rawName, value] : values) StoreValue(rawName, value, false, cacheable);
        }
    }
    // Comes after the values are stored, so that no name is marked done ahead of its value. The
    // early returns above skip it.
    for (const char16_t* marked : kMarkedNames) {
        const std::u16string n(marked);
        GetItem()->SetProperty(n, 1);
        if (cacheable) GetItem()->SetProperty(n + u".Cacheable", 0);
    }
}

}  // namespace twk
