#pragma once
// The first provider: the file-system basics of an item (names, size, type name, times, attributes,
// item-id lists, find data, permission) and their derived text forms, never through a job.
//
// A name is taken when it begins with one of seventeen keys; the first key in table order that it
// begins with decides how it is answered ("File.NameExt" falls under "File.Name"). Variants:
// a date key + ".string" (local time text) or ".ymd" (start of the local day), "File.Size." + a
// unit, and "File.Permission.oct". For a file-system item the provider asks the item to read the
// group of values that holds the name; for other items it derives the type name from the file name.
// Stateless: one instance serves every thread.

#include <string>
#include <string_view>

#include "libqz/qzObject.h"
#include "core/items/TwkXItemInfoProvider.h"

namespace twk {

class TwkItemStandardInfoProvider : public libqz::qzObjectRoot<TwkItemStandardInfoProvider, TwkXItemInfoProvider> {
public:
    static constexpr libqz::qzGuid kId{0xF42AE9CF, 0x2481, 0x4118, {0xBA, 0x30, 0xC6, 0x03, 0x4E, 0x8A, 0x54, 0x6A}};
    // The type name of a folder that is no file-system item.
    static constexpr const char16_t* kFolderTypeName = u"フォルダ";
    // The size text of a folder.
    static constexpr const char16_t* kFolderSizeText = u"<DIR>";

    static TwkItemStandardInfoProvider* Make() { return QZ_NEW(TwkItemStandardInfoProvider); }

    bool CanHandle(TwkQueryInfoArgs& args) override;
    TwkXJob* CreateJob(TwkXItem*, TwkQueryInfoArgs&) override { return nullptr; }
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return u"File.Standard"; }
    std::u16string GetCacheKey(TwkXItem*, TwkQueryInfoArgs&) override { return {}; }

    // 1 when the record's name is no ".string" or ".ymd" variant of the key, else the variant's code.
    HRESULT QueryInfoDateVariant(std::u16string_view key, TwkQueryInfoArgs& args);
    // 1 when the record's name is no size variant, else the variant's code.
    HRESULT QueryInfoSizeVariant(std::u16string_view key, TwkQueryInfoArgs& args);
    // The item's stored time of that name (a blob of 8 bytes or more) in local time,
    // "YYYY/MM/DD hh:mm:ss"; empty when the item holds no such time. Nothing is queried.
    static std::u16string FormatItemDateText(TwkXItem* item, const std::u16string& name);

    // The index of the first key the name begins with, or -1.
    static int KeyIndex(std::u16string_view name);
};

}  // namespace twk
