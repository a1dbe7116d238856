#include "folder/common/TwkFolder.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "libqz/qzRefPtr.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkEventLock.h"
#include "core/tasks/TwkJobBase.h"
#include "core/base/TwkNumbering.h"
#include "core/base/TwkSyncLock.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/tasks/TwkXQueryInfoJob.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

namespace {

// Made once: the name is written and read for every item a listing adds and drops.
const std::u16string& ConnectionName()
{
    static const std::u16string name(u"Private.Connection");
    return name;
}

libqz::qzSignal::Handle ConnectionOf(TwkXItem* item)
{
    libqz::qzValue connection;
    if (!item->GetInfo(ConnectionName(), connection)) return nullptr;
    return reinterpret_cast<libqz::qzSignal::Handle>(static_cast<uintptr_t>(connection.ToUInt64()));
}

}  // namespace

TwkFolder::TwkFolder() : numbering_(TwkNumbering::New()) {}

TwkFolder::~TwkFolder()
{
    StopEnumerator();
    ClearItems();
}

HRESULT TwkFolder::QueryInterface(const libqz::qzGuid& id, void** out)
{
    if (out && id == kId) {
        *out = this;
        AddRef();
        return S_OK;
    }
    return TwkXFolder::QueryInterface(id, out);
}

HRESULT TwkFolder::SetAddress(const std::u16string& address)
{
    address_ = address;
    return OnSetAddress();
}

// ---- reading

int64_t TwkFolder::FindIndex(uint32_t id) const
{
    if (items_.empty()) return -1;
    // Ids are dense unless items were removed: try the position the id would have first.
    const uint32_t guess = id - items_.front().id;
    if (id >= items_.front().id && guess < items_.size() && items_[guess].id == id) return guess;
    const auto it = std::lower_bound(items_.begin(), items_.end(), id, [](const Entry& e, uint32_t v) { return e.id < v; });
    return it != items_.end() && it->id == id ? it - items_.begin() : -1;
}

TwkXItem* TwkFolder::GetItemById(uint32_t id)
{
    TwkSyncLock lock(u"TwkFolder.GetItemById");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (!lock.IsHeld()) {
        LogMsg(u"debug:TwkFolder.GetItemById: sync error[%08X]", static_cast<uint32_t>(lock.LastWaitResult()));
        return nullptr;
    }
    const int64_t index = FindIndex(id);
    if (index < 0) return nullptr;
    TwkXItem* item = items_[static_cast<size_t>(index)].item;
    item->AddRef();
    return item;
}

TwkXItem* TwkFolder::GetItemByIndex(uint32_t index)
{
    TwkSyncLock lock(u"TwkFolder.GetItemByIndex");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (!lock.IsHeld() || index >= items_.size()) return nullptr;
    TwkXItem* item = items_[index].item;
    item->AddRef();
    return item;
}

// ---- the duplicate test

uint32_t TwkFolder::HashKey(std::u16string_view key)
{
    const uint64_t h = std::hash<std::u16string_view>{}(key);
    const uint32_t folded = static_cast<uint32_t>(h ^ (h >> 32));
    return folded ? folded : 1;
}

uint32_t TwkFolder::KeyHash(TwkXItem* item)
{
    std::u16string key;
    if (!item->GetCompareKey(key)) return 0;
    return HashKey(key);
}

TwkXItem* TwkFolder::FindItemByKey(std::u16string_view key)
{
    TwkSyncLock lock(u"TwkFolder.FindItemByKey");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return nullptr;
    IndexKeys();
    std::u16string candidate;
    TwkXItem* found =
        keyIndex_.Find(HashKey(key), [&](TwkXItem* item) { return item->GetCompareKey(candidate) && candidate == key; });
    if (found) found->AddRef();
    return found;
}

void TwkFolder::IndexKeys()
{
    if (keysIndexed_) return;
    keysIndexed_ = true;
    for (Entry& entry : items_) {
        entry.keyHash = KeyHash(entry.item);
        IndexEntry(entry);
    }
}

void TwkFolder::IndexEntry(const Entry& entry)
{
    if (entry.keyHash) keyIndex_.Insert(entry.keyHash, entry.item);
    else ++unkeyed_;
}

void TwkFolder::UnindexEntry(const Entry& entry)
{
    if (!keysIndexed_) return;
    if (!entry.keyHash) {
        --unkeyed_;
        return;
    }
    keyIndex_.Erase(entry.keyHash, entry.item);
}

bool TwkFolder::Exists(TwkXItem* item)
{
    if (!item) return false;
    TwkSyncLock lock(u"TwkFolder.Exists");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return false;
    IndexKeys();
    const uint32_t hash = KeyHash(item);
    const bool keyed = hash != 0;
    if (keyed) {
        // Equal hashes are confirmed by the kind's own comparison.
        if (keyIndex_.Find(hash, [&](TwkXItem* held) { return held->Compare(item) == 0; })) return true;
        if (unkeyed_ == 0) return false;
    }
    for (const Entry& entry : items_)
        if ((!keyed || !entry.keyHash) && entry.item->Compare(item) == 0) return true;
    return false;
}

void TwkFolder::UpdateItemKey(TwkXItem* item)
{
    if (!item) return;
    TwkSyncLock lock(u"TwkFolder.UpdateItemKey");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return;
    const int64_t index = FindIndex(item->GetItemId());
    if (index < 0 || items_[static_cast<size_t>(index)].item != item) return;
    // Keys not indexed yet are made from the items when they are.
    if (!keysIndexed_) return;
    Entry& entry = items_[static_cast<size_t>(index)];
    UnindexEntry(entry);
    entry.keyHash = KeyHash(item);
    IndexEntry(entry);
}

// ---- changing the list

void TwkFolder::AddItem(TwkXItem* item)
{
    if (!item) return;
    uint32_t id = 0;
    {
        // The duplicate test and the insertion under one hold: two threads adding equal items
        // cannot both pass the test.
        TwkSyncLock lock(u"TwkFolder.AddItem");
        lock.Lock(mutex_, TwkSyncLock::kSlice);
        if (!lock.IsHeld()) return;
        if (!IsFirstEnumeration() && Exists(item)) return;

        id = numbering_->Next();
        item->SetItemId(id);
        const Entry entry{item, id, keysIndexed_ ? KeyHash(item) : 0};
        if (items_.empty() || items_.back().id < id) {
            items_.push_back(entry);
        } else {
            // A numbering shared with other folders still gives ascending ids; a replaced one may not.
            const auto at = std::lower_bound(items_.begin(), items_.end(), id, [](const Entry& e, uint32_t v) { return e.id < v; });
            items_.insert(at, entry);
        }
        if (keysIndexed_) IndexEntry(entry);
        item->AddRef();
        count_.store(static_cast<uint32_t>(items_.size()), std::memory_order_release);

        // Connected while the item is in the list, so a Close on another thread cannot miss the
        // connection and leave the item calling into a folder that is gone.
        const libqz::qzSignal::Handle handle =
            item->GetConnectable()->Connect([this](uint32_t code, void* payload) { OnItemEvent(code, payload); });
        libqz::qzValue connection;
        connection.SetUInt64(reinterpret_cast<uintptr_t>(handle));
        item->SetInfo(ConnectionName(), connection);
    }
    RaiseFolderEvent(cEventFolderCreateItem, id);
}

void TwkFolder::DisconnectItem(TwkXItem* item)
{
    if (!item) return;
    const libqz::qzSignal::Handle handle = ConnectionOf(item);
    if (!handle) return;
    // Every raise holds the global event lock: once this returns, no raise of the item is still
    // inside the folder's handler.
    TwkEventLockGuard events;
    item->GetConnectable()->Disconnect(handle);
}

void TwkFolder::OnDeleteItem(TwkXItem* item)
{
    if (!item) return;
    DisconnectItem(item);
    RaiseFolderEvent(cEventFolderDeleteItem, item->GetItemId());
}

void TwkFolder::RemoveItem(uint32_t id)
{
    std::vector<Entry> removed;
    {
        TwkSyncLock lock(u"TwkFolder.RemoveItem");
        lock.Lock(mutex_, TwkSyncLock::kSlice);
        if (!lock.IsHeld()) return;
        const int64_t index = FindIndex(id);
        if (index < 0) return;
        removed.push_back(items_[static_cast<size_t>(index)]);
        UnindexEntry(removed.back());
        items_.erase(items_.begin() + index);
        count_.store(static_cast<uint32_t>(items_.size()), std::memory_order_release);
    }
    // Outside the folder lock: disconnecting takes the global event lock, under which receivers
    // read the folder.
    DropEntries(removed);
    RaiseFolderEvent(cEventFolderDeleteItem, id);
}

void TwkFolder::ClearItems()
{
    std::vector<Entry> removed;
    {
        TwkSyncLock lock(u"TwkFolder.ClearItems");
        lock.Lock(mutex_, TwkSyncLock::kSlice);
        if (!lock.IsHeld()) return;
        removed.swap(items_);
        keyIndex_.Clear();
        unkeyed_ = 0;
        keysIndexed_ = false;
        count_.store(0, std::memory_order_release);
    }
    DropEntries(removed);
}

void TwkFolder::DropEntries(std::vector<Entry>& entries)
{
    // As DisconnectItem for each, with one hold of the global event lock per run of entries
    // instead of one per item (a closing listing drops its items by the hundred thousand); the
    // hold stays short, so raises on other threads are not kept waiting long.
    constexpr size_t kRun = 1024;
    std::vector<libqz::qzSignal::Handle> handles;
    for (size_t start = 0; start < entries.size(); start += kRun) {
        const size_t end = std::min(entries.size(), start + kRun);
        handles.clear();
        for (size_t i = start; i < end; ++i) handles.push_back(ConnectionOf(entries[i].item));
        {
            TwkEventLockGuard events;
            for (size_t i = start; i < end; ++i)
                if (handles[i - start]) entries[i].item->GetConnectable()->Disconnect(handles[i - start]);
        }
        for (size_t i = start; i < end; ++i) entries[i].item->Release();
    }
    entries.clear();
}

void TwkFolder::SetNumbering(TwkXNumbering* numbering)
{
    if (!numbering) return;
    libqz::qzRefPtr<TwkXNumbering> held = libqz::qzShare(numbering);
    TwkSyncLock lock(u"TwkFolder.SetNumbering");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    if (!lock.IsHeld()) return;
    numbering_ = std::move(held);
}

// ---- events

void TwkFolder::RaiseFolderEvent(uint32_t code, uint32_t id)
{
    TwkFolderEvent record{this, id};
    RaiseEvent(code, &record);
}

void TwkFolder::OnEvent(uint32_t code, void* payload)
{
    if (code == cEventFolderBeginEnum) {
        RaiseEvent(code, payload);
    } else if (code == cEventFolderEndEnum) {
        LogMsg(u"debug:TwkEventReceiver.OnEventReceive");
        firstEnumeration_.store(false, std::memory_order_release);
        RaiseEvent(code, payload);
    }
}

void TwkFolder::OnItemEvent(uint32_t code, void* payload)
{
    if (code == cEventItemQueryInfoFinish && payload) {
        const auto* record = static_cast<const TwkQueryInfoNotification*>(payload);
        if (auto item = libqz::qzAdopt(GetItemById(record->itemId))) {
            TwkSys* sys = CoreSys();
            util::UpdateCache(item.get(), sys ? sys->cacheServer.get() : nullptr);
            RaiseUpdateItem(record->itemId);
        }
    } else if (code == cEventItemQueryInfoNewJob && payload) {
        const auto* record = static_cast<const TwkQueryInfoNotification*>(payload);
        if (record->job) record->job->SetTag(JobTag());
    } else if (code == cEventItemUpdate) {
        RaiseUpdateItem(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(payload)));
    }
}

// ---- enumeration and closing

void TwkFolder::StopEnumerator()
{
    libqz::qzRefPtr<TwkXJob> running = libqz::qzExchangeLocked(enumeratorLock_, enumerator_, nullptr);
    if (!running) return;
    running->Cancel();
    // Without a time-out: the enumerators end promptly on cancel. A job that never started because
    // the task manager has already ended would never finish; that one is not waited for.
    while (running->Wait(0, 1000) == TWK_JOB_WAIT_TIMEOUT)
        if (running->GetState() == kJobStateNew && !CoreTaskManager()) break;
}

bool TwkFolder::IsEnumerating()
{
    std::lock_guard guard(enumeratorLock_);
    return enumerator_ && enumerator_->Wait(0, 0) == TWK_JOB_WAIT_TIMEOUT;
}

void TwkFolder::BeginEnumerate()
{
    StopEnumerator();
    auto job = libqz::qzAdopt(CreateItemEnumerator());
    if (!job) return;
    TwkTaskManager* manager = CoreTaskManager();
    if (!manager) {
        LogMsg(u"error:TwkFolder.BeginEnumerate: no task manager. addr[%s]", address_);
        return;
    }
    TwkXJob* started = job.get();
    // The creator's reference becomes the folder's.
    libqz::qzExchangeLocked(enumeratorLock_, enumerator_, std::move(job));
    manager->PushJobToQueue(started, TwkTaskManager::kPushOndemand);
}

void TwkFolder::Close()
{
    StopEnumerator();
    ClearItems();
    if (TwkTaskManager* manager = CoreTaskManager()) {
        void* tag = JobTag();
        manager->RemoveJob([tag](TwkXJob* job) { return job->GetTag() == tag; });
    }
}

TwkXItem* TwkFolder::GetFolderItem()
{
    std::lock_guard guard(folderItemLock_);
    if (!folderItemLooked_) {
        folderItemLooked_ = true;
        TwkSys* sys = CoreSys();
        auto factory = libqz::qzAdopt(sys ? sys->itemFactories.FindFactory(address_) : nullptr);
        if (!factory) {
            LogMsg(u"TwkFolder.GetFolderItem: Could not found ItemFactory. addr[%s]", address_);
        } else {
            folderItem_.Reset(factory->Create(address_));
            if (!folderItem_) LogMsg(u"TwkFolder.GetFolderItem: Could not create folder item. addr[%s]", address_);
        }
    }
    return folderItem_.Copy().Detach();  // the caller's reference
}

// ---- operations the kinds override

HRESULT TwkFolder::CopyTo(HRESULT& result, const std::u16string&, const std::u16string&, uint32_t)
{
    return result = E_FAIL;
}

HRESULT TwkFolder::MoveTo(HRESULT& result, const std::u16string&, const std::u16string&, uint32_t)
{
    return result = E_FAIL;
}

HRESULT TwkFolder::CreateItem(HRESULT& result, const std::u16string&, const TwkCreateItemArgs&)
{
    return result = E_FAIL;
}

HRESULT TwkFolder::RenameItem(HRESULT& result, uint32_t, const std::u16string&)
{
    return result = E_FAIL;
}

HRESULT TwkFolder::DeleteItem(HRESULT& result, uint32_t, uint32_t)
{
    return result = E_FAIL;
}

}  // namespace twk
