/*
 * Answers three yes/no names by asking for another value of the same item and reducing it to a
 * boolean. CanHandle and QueryInfo find the name through the same table, so they agree on what is
 * supported.
 */
#include "info/provider/TwkItemAttrInfoProvider.h"

#include "platform/fs/mount_root.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkItemInfoProviderServer.h"
#include "core/items/TwkQueryInfo.h"

namespace twk {

namespace {

constexpr std::u16string_view kNames[] = {u"File.IsDir", u"File.IsFile", u"File.IsDrive"};

int NameIndex(std::u16string_view name)
{
    // A prefix match: "File.IsDir.x" gives 0 as well. The position matters, since QueryInfo reads
    // 0 and 1 as attribute questions and 2 as the path question.
    for (int i = 0; i < 3; ++i)
        if (name.starts_with(kNames[i])) return i;
    return -1;
}

}  // namespace

bool TwkItemAttrInfoProvider::CanHandle(TwkQueryInfoArgs& args) { return NameIndex(args.name) >= 0; }

HRESULT TwkItemAttrInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    TwkXItem* item = args.GetItem();
    if (!item) {
        args.AddLog(u"TwkItemAttrInfoProvider.QueryInfo: [BadArguments]");
        return E_INVALIDARG;
    }
    const int index = NameIndex(args.name);
    if (index < 0) {
        args.AddLog(u"TwkItemAttrInfoProvider.QueryInfo: [NotSupport]");
        return TWK_E_QUERYINFO_NOTHANDLED;
    }
    TwkQueryInfo sub;
    sub.ResetFrom(args);
    if (index < 2) {
        sub.QueryInfo(u"File.Attribute", item);
        uint32_t attributes = 0;
        if (sub.GetUInt(attributes)) {
            // 0x10 is the directory bit of Windows file attributes: 0x30 makes File.IsDir true and
            // File.IsFile false.
            const bool directory = (attributes & 0x10) != 0;
            args.value.SetBool(index == 0 ? directory : !directory);
        }
    } else {
        sub.QueryInfo(u"File.ParseName", item);
        std::u16string path;
        if (sub.result >= 0 && sub.value.GetKind() == libqz::qzValue::kWideString && sub.GetString(path))
            args.value.SetBool(platform::IsFileSystemRoot(path));
    }
    // The inner query's code is passed on, so a pending or failed source value shows up as the
    // answer to this one.
    return sub.result;
}

}  // namespace twk
