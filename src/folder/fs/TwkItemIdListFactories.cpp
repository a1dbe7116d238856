#include "folder/fs/TwkItemIdListFactories.h"

#include "folder/fs/TwkFsFolder.h"
#include "folder/fs/TwkFsFolderItem.h"
#include "libqz/qzValueOf.h"
#include "platform/fs/path_kind.h"
#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"
#include "platform/text/utf.h"
#include "core/items/TwkModuleServer.h"
#include "core/sys/TwkUtil_Address.h"

namespace twk {

namespace {

namespace sh = platform::shell;

constexpr char16_t kPrefix[] = u"itemidlist:";

bool IsItemIdListAddress(const std::u16string& address) { return address.rfind(kPrefix, 0) == 0; }

// The list text of the address, when it decodes to one valid list.
std::optional<std::string> ListOf(const std::u16string& address, std::u16string* text = nullptr)
{
    std::u16string scheme, field, rest;
    util::SplitAddress3(address, scheme, field, rest);
    if (scheme != u"itemidlist") return std::nullopt;
    sh::PIDL list = util::StringToItemIdList(field);
    if (!list) return std::nullopt;
    std::string bytes(sh::ListBytes(list));
    sh::FreeList(list);
    if (text) *text = std::move(field);
    return bytes;
}

}  // namespace

std::optional<std::u16string> ItemIdListAddressPath(const std::u16string& address)
{
    if (!IsItemIdListAddress(address)) return std::nullopt;
    const auto list = ListOf(address);
    if (!list) return std::nullopt;
    const auto path = sh::FileSystemPath(*list);
    if (!path) return std::nullopt;
    return platform::Utf8ToUtf16(*path);
}

bool TwkItemIdListFolderFactory::CanHandle(const std::u16string& address)
{
    const auto path = ItemIdListAddressPath(address);
    return path && platform::IsFolder(*path);  // through a link too, as the file-system kind takes it
}

TwkXFolder* TwkItemIdListFolderFactory::Create(const std::u16string& address)
{
    const auto path = ItemIdListAddressPath(address);
    if (!path) return nullptr;
    return TwkFsFolder::Make(util::MakeAddress(u"fs", *path));
}

bool TwkItemIdListItemFactory::CanHandle(const std::u16string& address) { return IsItemIdListAddress(address); }

TwkXItem* TwkItemIdListItemFactory::Create(const std::u16string& address)
{
    if (!IsItemIdListAddress(address)) return nullptr;
    std::u16string text;
    const auto list = ListOf(address, &text);
    if (!list) return nullptr;
    const auto path = sh::FileSystemPath(*list);
    // A link counts as existing even when its target is gone: it is an entry of its own.
    if (!path || !platform::EntryExists(*path)) return nullptr;
    TwkFsFolderItem* item = TwkFsFolderItem::Make();
    if (!item) return nullptr;
    item->SetInfo(u"File.FullItemIdList", libqz::qzWideValue(text));
    TwkFsFolderItem::ReadItemFromIdList(item, TwkFsFolderItem::kStandardGroups);
    return item;
}

void RegisterItemIdListFolderKind()
{
    TwkFolderFactoryServer::RegisterCreator(TwkFolderFactoryKind::ItemIdList, [] {
        return static_cast<TwkXFolderFactory*>(QZ_NEW(TwkItemIdListFolderFactory));
    });
    TwkItemFactoryServer::RegisterCreator(TwkItemFactoryKind::ItemIdList, [] {
        return static_cast<TwkXItemFactory*>(QZ_NEW(TwkItemIdListItemFactory));
    });
}

}  // namespace twk
