/*
 * Keeps an item's values and flags in two maps under the item's lock, and answers queries in
 * steps: one-time initialisation, the kind's own OnQueryInfo, then the process-wide server when
 * that answer is negative. An accessor that does not get the lock reports the name as absent, or
 * leaves the maps and the caller's list as they are. Both name listings share one wildcard
 * matcher.
 */
#include "tool/TwkItemBase.h"

#include "libqz/qzSync.h"
#include "tool/TwkCodes.h"
#include "tool/TwkQueryInfo.h"
#include "tool/TwkSyncLock.h"

namespace twk {

namespace {

std::atomic<TwkItemBase::QueryInfoServer> g_queryInfoServer{nullptr};

template <class Map>
void CollectNames(const Map& map, std::u16string_view pattern, std::vector<std::u16string>& names)
{
    // Matches are appended; names already in the caller's list stay.
    for (const auto& [name, value] : map)
        if (MatchWildcard(pattern, name)) names.push_back(name);
}

}  // namespace

// Compares code units exactly, so case matters, and an empty pattern matches only an empty name.
// With "a*bc" and "abbc", the star first takes nothing, "b" matches, then "c" meets the second
// "b"; the star takes one unit more and "bc" matches the rest.
bool MatchWildcard(std::u16string_view pattern, std::u16string_view name)
{
    // Greedy match with one back-tracking point: the last '*' seen.
    size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            // The mismatch is retried with the last star taking one more unit of the name; earlier
            // stars never need revisiting.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // Trailing stars may match nothing, so "a*" accepts "a"; anything else left in the pattern
    // means the name ended too early.
    return p == pattern.size();
}

void TwkItemBase::SetQueryInfoServer(QueryInfoServer server) { g_queryInfoServer.store(server); }

TwkItemBase::TwkItemBase(uint32_t itemId) : itemId_(itemId), mutex_(libqz::qzCreateMutex(__LINE__, __FILE__))
{
    if (mutex_) mutex_->Create();
}

TwkItemBase::~TwkItemBase()
{
    if (mutex_) mutex_->Release();
}

HRESULT TwkItemBase::QueryInfo(TwkQueryInfoArgs& args)
{
    {
        TwkSyncLock lock(u"TwkItemBase.QueryInfo");
        lock.Lock(mutex_, TwkSyncLock::kSlice);
        if (lock.IsHeld() && !initialized_) {
            // Set before the call, so a DoInitialize that queries this same item does not start
            // itself again.
            initialized_ = true;
            DoInitialize();
        }
    }
    args.AddLog(u"TwkItemBase.QueryInfo");
    // Runs after the lock's scope has ended, so a slow answer does not keep other threads from the
    // item's maps.
    const HRESULT hr = OnQueryInfo(args);
    if (hr < 0) {
        // Loaded once into a local, so the pointer tested is the one called even if another thread
        // replaces the server meanwhile.
        const QueryInfoServer server = g_queryInfoServer.load();
        if (!server) return hr;
        args.AddLog(u"TwkItemBase.QueryInfo: -> QueryInfoServer");
        return server(args);
    }
    args.AddLog(u"TwkItemBase.QueryInfo: [Good]");
    return hr;
}

HRESULT TwkItemBase::OnQueryInfo(TwkQueryInfoArgs& args)
{
    args.AddLog(u"TwkItemBase.OnQueryInfo");
    return TWK_E_QUERYINFO_NOTHANDLED;
}

void TwkItemBase::OnEvent(uint32_t code, void* payload)
{
    if (code >= cEventItemQueryInfoBegin && code <= cEventItemQueryInfoBegin + 3) RaiseEvent(code, payload);
}

bool TwkItemBase::HasInfo(const std::u16string& name)
{
    TwkSyncLock lock(u"TwkItemBase.HasInfo");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    return lock.IsHeld() && info_.count(name) != 0;
}

bool TwkItemBase::GetInfo(const std::u16string& name, libqz::qzValue& value)
{
    TwkSyncLock lock(u"TwkItemBase.GetInfo");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return false;
    const auto it = info_.find(name);
    // An entry holding an empty value counts as missing here, although HasInfo reports its name;
    // the caller's value is left untouched.
    if (it == info_.end() || it->second.IsEmpty()) return false;
    value = it->second;
    return true;
}

void TwkItemBase::SetInfo(const std::u16string& name, const libqz::qzValue& value)
{
    TwkSyncLock lock(u"TwkItemBase.SetInfo");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (lock.IsHeld()) info_[name] = value;
}

void TwkItemBase::GetInfoName(std::u16string_view pattern, std::vector<std::u16string>& names)
{
    TwkSyncLock lock(u"TwkItemBase.GetInfoName");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (lock.IsHeld()) CollectNames(info_, pattern, names);
}

bool TwkItemBase::HasProperty(const std::u16string& name)
{
    TwkSyncLock lock(u"TwkItemBase.HasProperty");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    return lock.IsHeld() && properties_.count(name) != 0;
}

bool TwkItemBase::GetProperty(const std::u16string& name, int32_t& value)
{
    TwkSyncLock lock(u"TwkItemBase.GetProperty");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return false;
    const auto it = properties_.find(name);
    if (it == properties_.end()) return false;
    value = it->second;
    return true;
}

void TwkItemBase::SetProperty(const std::u16string& name, int32_t value)
{
    TwkSyncLock lock(u"TwkItemBase.SetProperty");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (lock.IsHeld()) properties_[name] = value;
}

void TwkItemBase::ClearProperty(const std::u16string& name)
{
    TwkSyncLock lock(u"TwkItemBase.ClearProperty");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (lock.IsHeld()) properties_.erase(name);
}

void TwkItemBase::GetPropertyName(std::u16string_view pattern, std::vector<std::u16string>& names)
{
    TwkSyncLock lock(u"TwkItemBase.GetPropertyName");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (lock.IsHeld()) CollectNames(properties_, pattern, names);
}

}  // namespace twk
