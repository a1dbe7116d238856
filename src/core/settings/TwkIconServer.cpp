/*
 * Answers which icon index and type name belong to a path's extension, and remembers both.
 * GetSysIconIndex tries the cache, then runs the MIME lookup, caches the index and passes the type
 * name from the same lookup to the type-name server. The two servers have a mutex of their own,
 * and neither the lookup nor the call to the other server runs under the icon cache's lock. An
 * index of -1 stands for "no answer", be it a missing extension, a cache miss or a lock that was
 * not obtained.
 */
#include "core/settings/TwkIconServer.h"

#include "libqz/qzSync.h"
#include "platform/shell/image_list.h"
#include "platform/text/utf.h"
#include "core/base/TwkSyncLock.h"
#include "core/base/TwkUtil_Path.h"

namespace twk {

namespace {

libqz::qzMutex* NewMutex(int line, const char* file)
{
    libqz::qzMutex* mutex = libqz::qzCreateMutex(line, file);
    if (mutex) mutex->Create();
    return mutex;
}

}  // namespace

TwkSysImageList& TwkSysImageList::Instance()
{
    // A function-local static is constructed once, even when several threads make the first call
    // together. The object has no data of its own; its methods forward to the platform's table.
    static TwkSysImageList list;
    return list;
}

int32_t TwkSysImageList::IndexOf(std::u16string_view iconName)
{
    return platform::shell::SystemImageList::IndexOf(iconName);
}

std::u16string TwkSysImageList::NameAt(int32_t index)
{
    return platform::shell::SystemImageList::NameAt(index);
}

int32_t TwkSysImageList::GetCount()
{
    return platform::shell::SystemImageList::Count();
}

// An empty lookup is replaced by the platform's MIME lookup. The type-name server may be null; it
// is kept as a plain pointer, so it must outlive this object.
TwkIconServer::TwkIconServer(TwkTypeNameServer* typeNames, MimeLookup lookup)
    : typeNames_(typeNames), lookup_(lookup ? std::move(lookup) : MimeLookup(platform::shell::MimeInfoForName)),
      mutex_(NewMutex(__LINE__, __FILE__))
{
}

TwkIconServer::~TwkIconServer() = default;

std::u16string TwkIconServer::MakeKey(std::u16string_view extension)
{
    if (extension.empty()) return {};
    std::u16string key;
    // "txt" and ".txt" both become ".txt.large" and so share one entry. Case is not folded: "TXT"
    // has an entry of its own.
    if (extension.front() != u'.') key += u'.';
    key += extension;
    key += u".large";
    return key;
}

int32_t TwkIconServer::FindSysIconIndex(std::u16string_view extension)
{
    const std::u16string key = MakeKey(extension);
    if (key.empty()) return -1;
    TwkSyncLock lock(u"TwkIconServer.FindSysIconIndex");
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    // Looks like a miss to the caller, so GetSysIconIndex goes on to the lookup instead of
    // failing.
    if (!lock.IsHeld()) return -1;
    const auto it = cache_.find(key);
    return it == cache_.end() ? -1 : it->second;
}

int32_t TwkIconServer::AddSysIconIndex(std::u16string_view extension, int32_t index)
{
    // Done before the lock below is taken, because this call locks the same mutex itself.
    const int32_t known = FindSysIconIndex(extension);
    if (known != -1) return known;
    const std::u16string key = MakeKey(extension);
    if (key.empty()) return -1;
    TwkSyncLock lock(u"TwkIconServer.AddSysIconIndex");
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return -1;
    // Another thread may have added it between the two locks; the first insert wins.
    return cache_.try_emplace(key, index).first->second;
}

int32_t TwkIconServer::GetSysIconIndex(std::u16string_view path)
{
    const std::u16string_view ext = util::FindExtension(path);
    if (ext.empty()) return -1;
    const int32_t cached = FindSysIconIndex(ext);
    if (cached != -1) return cached;
    // The type of the extension alone, so that every path with it shares one answer.
    const platform::shell::MimeInfo info = lookup_(platform::Utf16ToUtf8(u"probe" + std::u16string(ext)));
    // With a substitute name, a type without an icon gets an index that can be cached like the
    // others.
    const std::u16string iconName = info.iconName.empty() ? std::u16string(u"unknown") : info.iconName;
    // The result may be the index another thread cached first, or -1 when the lock was not
    // obtained.
    const int32_t result = AddSysIconIndex(ext, TwkSysImageList::Instance().IndexOf(iconName));
    // Reached only after a cache miss. Once an extension's icon is cached, later calls for it do
    // not supply the type name again.
    if (typeNames_) typeNames_->Add(path, info.comment);
    return result;
}

TwkTypeNameServer::TwkTypeNameServer() : mutex_(NewMutex(__LINE__, __FILE__)) {}

TwkTypeNameServer::~TwkTypeNameServer() = default;

bool TwkTypeNameServer::Init() { return true; }

std::u16string TwkTypeNameServer::Find(std::u16string_view path)
{
    TwkSyncLock lock(u"TwkTypeNameServer.Find");
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return {};
    const std::u16string_view ext = util::FindExtension(path);
    if (ext.empty()) return {};
    const auto it = names_.find(std::u16string(ext));
    return it == names_.end() ? std::u16string() : it->second;
}

void TwkTypeNameServer::Add(std::u16string_view path, std::u16string_view typeName)
{
    TwkSyncLock lock(u"TwkTypeNameServer.Add");
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return;
    const std::u16string_view ext = util::FindExtension(path);
    // The first name stays, even an empty one. The key is the bare extension, without the ".large"
    // ending of the icon cache.
    if (!ext.empty()) names_.try_emplace(std::u16string(ext), typeName);
}

void TwkTypeNameServer::Clear()
{
    TwkSyncLock lock(u"TwkTypeNameServer.Clear");
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    if (lock.IsHeld()) names_.clear();
}

}  // namespace twk
