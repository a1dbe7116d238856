#pragma once
// The EXIF job: reads the header segments of an item's JPEG file with the EXIF reader and stores
// every value it finds on the item as "File.Exif.raw." + the reader's key ("File.Exif.raw.FNumber",
// "File.Exif.raw.GPS.Latitude.d", "File.Exif.raw.=ApertureFNumber", ...). The EXIF provider turns
// them into the public EXIF values.
//
// Whether the file is a JPEG is told by the item's own name ("File.Name", ".jpg" or ".jpeg" in any
// case), not by the local file's: an entry of an archive or an FTP file is read from a temporary
// copy whose name ends in ".tmp". Only when the item has no name does the local path decide.
//
// Every file that got that far, JPEG or not, ends with the fixed list of raw names and "File.Exif"
// marked done, so the values read as absent rather than as pending. With twk.cache.exif on, every
// raw value stored (GPS included) is offered to the cache.

#include "libqz/qzObject.h"
#include "info/query/TwkQueryInfoJobBase.h"
#include "info/query/TwkQueryInfoJobClasses.h"

#include <array>
#include <map>
#include <string>

namespace twk {

class TwkQueryInfoExifJob : public libqz::qzObjectRoot<TwkQueryInfoExifJob, TwkQueryInfoJobBase> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::Exif).id;
    // The raw names marked done after every read, whatever the file held.
    static const std::array<const char16_t*, 27> kMarkedNames;

    std::u16string GetName() override { return std::u16string(QueryInfoJobClass(TwkQueryInfoJobKind::Exif).name); }

    // The raw values of a JPEG file by their item names ("File.Exif.raw." + key); false, with
    // nothing in `out`, when the reader refused the file.
    static bool ReadRawValues(const std::u16string& path, std::map<std::u16string, libqz::qzValue>& out);

protected:
    void OnMain() override;
};

}  // namespace twk
