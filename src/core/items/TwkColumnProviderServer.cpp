/*
 * Keeps an ordered list of column providers behind one lock and answers which of them knows a
 * column key. Init fills the list through AddProvider, GetSupportProvider walks it from the front
 * and Term empties it; an operation that cannot get the lock gives up with false, null, zero or no
 * change. The provider base's shared helpers are here too: finding a column by its key, and
 * ordering two cell values for a sort.
 */
#include "core/items/TwkColumnProviderServer.h"

#include <cmath>
#include <string_view>

#include "libqz/qzRefPtr.h"
#include "libqz/qzSync.h"
#include "core/base/TwkSyncLock.h"

namespace twk {

namespace {

// Holds only while the number kinds stay one unbroken run from kInt8 to kDouble.
bool IsNumberKind(int32_t kind) { return kind >= libqz::qzValue::kInt8 && kind <= libqz::qzValue::kDouble; }

// Numbers of every width form one kind for ordering; the other kinds keep their numbers.
int32_t KindRank(const libqz::qzValue& v)
{
    const int32_t kind = v.GetKind();
    return IsNumberKind(kind) ? libqz::qzValue::kInt8 : kind;
}

bool IsNaN(const libqz::qzValue& v)
{
    const int32_t kind = v.GetKind();
    return (kind == libqz::qzValue::kFloat || kind == libqz::qzValue::kDouble) && std::isnan(v.ToDouble());
}

}  // namespace

int32_t TwkXColumnProvider::FindColumn(const std::u16string& key)
{
    const int32_t count = GetColumnCount();
    for (int32_t i = 0; i < count; ++i) {
        TwkColumnInfo info;
        // The first match wins, and a column without a key is passed over.
        if (GetColumn(i, &info) && info.key && key == info.key) return i;
    }
    return -1;
}

bool TwkXColumnProvider::CompareUnlike(const libqz::qzValue& a, const libqz::qzValue& b, int& order)
{
    const bool emptyA = a.IsEmpty();
    const bool emptyB = b.IsEmpty();
    if (emptyA || emptyB) {
        // Values before empty cells in an ascending sort.
        order = emptyA == emptyB ? 0 : (emptyA ? 1 : -1);
        return true;
    }
    // False leaves order unset: the values can be compared directly, and that is left to the
    // caller.
    if (libqz::qzValue::IsCompatible(b.GetKind(), a)) return false;
    const int32_t rankA = KindRank(a);
    const int32_t rankB = KindRank(b);
    // Two number kinds that get here tie at 0; other kinds sort by their kind number.
    order = rankA == rankB ? 0 : (rankA < rankB ? -1 : 1);
    return true;
}

int TwkXColumnProvider::CompareValues(const libqz::qzValue& a, const libqz::qzValue& b)
{
    const bool nanA = IsNaN(a);
    const bool nanB = IsNaN(b);
    // NaN is unordered under the built-in comparisons, which would give a sort no consistent
    // order. Here it goes after every other value, and two NaNs are equal.
    if (nanA || nanB) return nanA == nanB ? 0 : (nanA ? 1 : -1);
    return libqz::qzValue::Compare(a, b);
}

void TwkColumnProviderServer::RegisterCreator(TwkColumnProviderKind kind, Creator create)
{
    Slots::Register(kind, std::move(create));
}

TwkColumnProviderServer::TwkColumnProviderServer() : mutex_(libqz::qzCreateMutex(__LINE__, __FILE__))
{
    if (mutex_) mutex_->Create();
}

TwkColumnProviderServer::~TwkColumnProviderServer()
{
}

bool TwkColumnProviderServer::Init()
{
    TwkSyncLock lock(u"TwkColumnProviderServer.Init");
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return false;
    // AddProvider takes the same lock again inside this hold, so the mutex must admit its owner
    // twice.
    Slots::CreateAll([this](TwkXColumnProvider* provider) { AddProvider(provider); });
    return true;
}

void TwkColumnProviderServer::AddProvider(TwkXColumnProvider* provider)
{
    if (!provider) return;
    TwkSyncLock lock(u"TwkColumnProviderServer.AddProvider");
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return;
    providers_.push_back(libqz::qzShare(provider));
}

TwkXColumnProvider* TwkColumnProviderServer::GetSupportProvider(const std::u16string& key)
{
    TwkSyncLock lock(u"TwkColumnProviderServer.GetSupportProvider");
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return nullptr;
    // List order decides between providers that share a key. HasColumn runs with the lock held, so
    // the list cannot change during the walk.
    for (const libqz::qzRefPtr<TwkXColumnProvider>& provider : providers_)
        if (provider->HasColumn(key)) return provider.Copy().Detach();  // the caller's reference
    return nullptr;
}

bool TwkColumnProviderServer::Term()
{
    TwkSyncLock lock(u"TwkColumnProviderServer.Term");
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return false;
    providers_.clear();
    return true;
}

size_t TwkColumnProviderServer::Count()
{
    TwkSyncLock lock(u"TwkColumnProviderServer.Count");
    lock.Lock(mutex_.get(), TwkSyncLock::kSlice);
    // 0 can mean an empty list or a lock that was not had.
    return lock.IsHeld() ? providers_.size() : 0;
}

}  // namespace twk
