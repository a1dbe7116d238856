#include "folder/fs/TwkFsFactories.h"

#include <climits>

#include "folder/fs/TwkFsFolder.h"
#include "folder/fs/TwkFsFolderItem.h"
#include "platform/fs/path_kind.h"
#include "platform/text/utf.h"
#include "core/items/TwkModuleServer.h"
#include "core/sys/TwkUtil_Address.h"

namespace twk {

namespace {

bool IsFsAddress(const std::u16string& address) { return address.rfind(u"fs:", 0) == 0; }

// The path of an "fs:" address, or "" when it has none the system could take whole.
std::u16string PathOf(const std::u16string& address)
{
    std::u16string scheme, path, second;
    util::SplitAddress3(address, scheme, path, second);
    // Only absolute paths: a relative one would be taken from wherever the process happens to be.
    if (scheme != u"fs" || path.empty() || path[0] != u'/' || platform::Utf16ToUtf8(path).size() >= PATH_MAX) return {};
    return path;
}

}  // namespace

bool TwkFsFolderFactory::CanHandle(const std::u16string& address)
{
    if (!IsFsAddress(address)) return false;
    const std::u16string path = PathOf(address);
    return !path.empty() && platform::IsFolder(path);  // through a link: a linked folder opens
}

TwkXFolder* TwkFsFolderFactory::Create(const std::u16string& address)
{
    if (address.find(u"fs:") == std::u16string::npos) return nullptr;
    return TwkFsFolder::Make(address);
}

bool TwkFsItemFactory::CanHandle(const std::u16string& address) { return IsFsAddress(address); }

TwkXItem* TwkFsItemFactory::Create(const std::u16string& address)
{
    if (address.find(u"fs:") == std::u16string::npos) return nullptr;
    const std::u16string path = PathOf(address);
    if (path.empty()) return nullptr;
    // A link counts as existing even when its target is gone: it is an entry of its own.
    if (!platform::EntryExists(platform::Utf16ToUtf8(path))) return nullptr;
    TwkFsFolderItem* item = TwkFsFolderItem::Make(path);
    if (item) TwkFsFolderItem::ReadItem(nullptr, item, TwkFsFolderItem::kStandardGroups);
    return item;
}

void RegisterFsFolderKind()
{
    TwkFolderFactoryServer::RegisterCreator(TwkFolderFactoryKind::Fs,
                                            [] { return static_cast<TwkXFolderFactory*>(QZ_NEW(TwkFsFolderFactory)); });
    TwkItemFactoryServer::RegisterCreator(TwkItemFactoryKind::Fs,
                                          [] { return static_cast<TwkXItemFactory*>(QZ_NEW(TwkFsItemFactory)); });
}

}  // namespace twk
