#include "folder/fs/TwkItemIdListFactories.h"

#include "folder/fs/TwkFsFolderItem.h"
#include "folder/fs/TwkItemIdListFolder.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzValueOf.h"
#include "platform/fs/path_kind.h"
#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"
#include "core/items/TwkModuleServer.h"
#include "core/sys/TwkUtil_Address.h"

namespace twk {

namespace {

namespace sh = platform::shell;

constexpr std::u16string_view kItemIdListPrefix = u"itemidlist:";
constexpr std::u16string_view kCsidlPrefix = u"csidl:";

bool StartsWith(const std::u16string& address, std::u16string_view prefix) { return address.rfind(prefix, 0) == 0; }

// The list of an "itemidlist:" address (its first field), when it is one valid place.
std::optional<std::string> ListOfAddress(const std::u16string& address, std::u16string* text = nullptr)
{
    std::u16string scheme, field, rest;
    util::SplitAddress3(address, scheme, field, rest);
    if (scheme != u"itemidlist") return std::nullopt;
    auto bytes = ItemIdListFromText(field);
    if (bytes && text) *text = std::move(field);
    return bytes;
}

// The list of a special folder by its name; nothing for an unknown name or a folder not found.
std::optional<std::string> SpecialFolderList(std::u16string_view name)
{
    const int32_t csidl = util::CsidlFromName(name);
    std::string list;
    if (csidl < 0 || sh::GetSpecialFolderLocation(csidl, list) != S_OK) return std::nullopt;
    return list;
}

// The item of a place, read from its list at once; null for an entry that is gone. A link counts
// as existing even when its target is gone: it is an entry of its own.
TwkXItem* MakeItem(const std::string& list)
{
    if (const auto path = sh::FileSystemPath(list); path && !platform::EntryExists(*path)) return nullptr;
    auto item = libqz::qzAdopt(TwkFsFolderItem::Make());
    if (!item) return nullptr;
    item->SetInfo(u"File.FullItemIdList", libqz::qzWideValue(ItemIdListText(list)));
    TwkFsFolderItem::ReadItemFromIdList(item.get(), TwkFsFolderItem::kStandardGroups);
    return item.Detach();
}

}  // namespace

std::u16string ItemIdListText(std::string_view listBytes)
{
    sh::PIDL list = sh::AllocList(listBytes);
    std::u16string text = util::ItemIdListToString(list);
    sh::FreeList(list);
    return text;
}

std::u16string ItemIdListAddress(std::string_view listBytes)
{
    return util::AppendAddressField(u"itemidlist", ItemIdListText(listBytes));
}

std::optional<std::string> ItemIdListFromText(std::u16string_view text)
{
    sh::PIDL list = util::StringToItemIdList(text);
    if (!list) return std::nullopt;
    std::string bytes(sh::ListBytes(list));
    sh::FreeList(list);
    if (!sh::Locate(bytes)) return std::nullopt;
    return bytes;
}

bool TwkItemIdListFolderFactory::CanHandle(const std::u16string& address)
{
    if (!StartsWith(address, kItemIdListPrefix)) return false;
    const auto list = ListOfAddress(address);
    const auto attributes = list ? sh::AttributesOf(*list) : std::nullopt;
    // An entry that is a stream as well (an archive) is left to the kinds after this one.
    return attributes && (*attributes & sh::SFGAO_FOLDER) && !(*attributes & sh::SFGAO_STREAM);
}

TwkXFolder* TwkItemIdListFolderFactory::Create(const std::u16string& address)
{
    if (address.find(kItemIdListPrefix) == std::u16string::npos) return nullptr;
    return TwkItemIdListFolder::Make(address);
}

bool TwkCsidlFolderFactory::CanHandle(const std::u16string& address) { return StartsWith(address, kCsidlPrefix); }

TwkXFolder* TwkCsidlFolderFactory::Create(const std::u16string& address)
{
    if (address.find(kCsidlPrefix) == std::u16string::npos || address.size() < kCsidlPrefix.size()) return nullptr;
    const auto list = SpecialFolderList(std::u16string_view(address).substr(kCsidlPrefix.size()));
    if (!list) return nullptr;
    // From here on the folder, and so the tab, is named by the list.
    return TwkItemIdListFolder::Make(ItemIdListAddress(*list));
}

bool TwkItemIdListItemFactory::CanHandle(const std::u16string& address) { return StartsWith(address, kItemIdListPrefix); }

TwkXItem* TwkItemIdListItemFactory::Create(const std::u16string& address)
{
    if (address.find(kItemIdListPrefix) == std::u16string::npos) return nullptr;
    const auto list = ListOfAddress(address);
    return list ? MakeItem(*list) : nullptr;
}

bool TwkCsidlItemFactory::CanHandle(const std::u16string& address) { return StartsWith(address, kCsidlPrefix); }

TwkXItem* TwkCsidlItemFactory::Create(const std::u16string& address)
{
    std::u16string scheme, name, rest;
    util::SplitAddress3(address, scheme, name, rest);
    if (scheme != u"csidl" || name.empty()) return nullptr;
    const auto list = SpecialFolderList(name);
    return list ? MakeItem(*list) : nullptr;
}

void RegisterItemIdListFolderKind()
{
    TwkFolderFactoryServer::RegisterCreator(TwkFolderFactoryKind::ItemIdList, [] {
        return static_cast<TwkXFolderFactory*>(QZ_NEW(TwkItemIdListFolderFactory));
    });
    TwkFolderFactoryServer::RegisterCreator(TwkFolderFactoryKind::Csidl, [] {
        return static_cast<TwkXFolderFactory*>(QZ_NEW(TwkCsidlFolderFactory));
    });
    TwkItemFactoryServer::RegisterCreator(TwkItemFactoryKind::ItemIdList, [] {
        return static_cast<TwkXItemFactory*>(QZ_NEW(TwkItemIdListItemFactory));
    });
    TwkItemFactoryServer::RegisterCreator(TwkItemFactoryKind::Csidl, [] {
        return static_cast<TwkXItemFactory*>(QZ_NEW(TwkCsidlItemFactory));
    });
}

}  // namespace twk
