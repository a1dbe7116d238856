#pragma once
// The base of the folder kinds: the address, the items with their ids, the running enumerator, the
// relay of enumerator and item events onto the folder's signal, and the closing of a folder.
//
// Items are kept in ascending id order (ids come from the numbering, so that is the order they were
// added in) with one reference each. Every change and every read of the list happens under the
// folder's recursive lock, so a receiver of a folder event may read the folder again. Events are
// raised after the lock is left, under the global event lock.
//
// Duplicates: until the first enumeration has ended, every item is taken. Afterwards an item equal
// to a held one (Compare 0) is refused without an event. Kinds that compare by one text (their
// GetCompareKey) are found through a hash index of those texts, so a re-enumeration costs O(1) per
// item; only kinds without a key are compared with every held item. The test and the insertion run
// under one hold of the lock, so two threads adding equal items add it once.
//
// Lifetime: an item's link to its folder is the folder's connection to the item's signal. It is cut
// under the global event lock (every raise holds it), so once an item is disconnected no running
// raise of that item can still enter the folder, and a job that outlives the folder never reaches
// it. Close stops the enumerator (cancel, then wait for its end), drops the items and takes the
// folder's queued jobs off the task manager's queue; a job already running finishes on its own item
// reference.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "folder/common/TwkFolderKeyIndex.h"

#include "libqz/qzRefPtr.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkXItem.h"

namespace twk {

class TwkFolder : public TwkXFolder, public trait::TwkConnectable, public trait::TwkEventReceiver {
public:
    static constexpr libqz::qzGuid kId{0xAE358E45, 0xFB0A, 0x4D4A, {0x8A, 0x7D, 0x83, 0x83, 0xA4, 0xAD, 0x44, 0x2E}};

    TwkFolder();
    ~TwkFolder() override;
    TwkFolder(const TwkFolder&) = delete;
    TwkFolder& operator=(const TwkFolder&) = delete;

    // Answers TwkFolder's own class id (every kind is also a TwkFolder), then the interface chain.
    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override;

    // Stores the whole address text and lets the kind parse it (OnSetAddress); the factory calls it
    // once, before the folder is handed out.
    HRESULT SetAddress(const std::u16string& address);
    const std::u16string& GetAddress() const { return address_; }

    void Close() override;
    TwkXItem* GetItemById(uint32_t id) override;
    TwkXItem* GetItemByIndex(uint32_t index) override;
    uint32_t GetItemCount() override { return count_.load(std::memory_order_acquire); }
    void AddItem(TwkXItem* item) override;
    void SetNumbering(TwkXNumbering* numbering) override;
    void SetWindow(CTwkDoc* document) override { document_.store(document); }
    CTwkDoc* GetWindow() override { return document_.load(); }
    HRESULT CopyTo(HRESULT& result, const std::u16string& source, const std::u16string& targetName,
                   uint32_t conflictFlags) override;
    HRESULT MoveTo(HRESULT& result, const std::u16string& source, const std::u16string& targetName,
                   uint32_t conflictFlags) override;
    HRESULT CreateItem(HRESULT& result, const std::u16string& name, const TwkCreateItemArgs& args) override;
    HRESULT RenameItem(HRESULT& result, uint32_t itemId, const std::u16string& newName) override;
    HRESULT DeleteItem(HRESULT& result, uint32_t itemId, uint32_t deleteFlags) override;
    bool BrowseParent() override { return false; }
    bool BrowseInto(uint32_t itemId) override { return false; }
    void BeginEnumerate() override;
    TwkXItem* GetFolderItem() override;

    trait::TwkConnectable* GetConnectable() override { return this; }
    trait::TwkEventReceiver* GetEventReceiver() override { return this; }

    // True until the first end-of-enumeration event (301) arrived.
    bool IsFirstEnumeration() const { return firstEnumeration_.load(std::memory_order_acquire); }

    // The held item whose compare key is the text (one reference added), or null. Found through the
    // key index, so it costs O(1) whatever the folder holds; kinds without keys are never found.
    TwkXItem* FindItemByKey(std::u16string_view key);

protected:
    // The kind parses the stored address into its fields; a failure makes the factory give up.
    virtual HRESULT OnSetAddress() = 0;
    // Cuts the item from the folder's events and raises 303; the item stays in the list.
    virtual void OnDeleteItem(TwkXItem* item);
    // Drops the item with that id (disconnected, reference given back) and raises 303; an id that
    // is not held does nothing.
    virtual void RemoveItem(uint32_t id);
    // Disconnects the folder from the item's signal ("Private.Connection" stays).
    virtual void DisconnectItem(TwkXItem* item);

    // Disconnects and drops every item.
    void ClearItems();
    // Whether an item equal to this one (Compare 0) is held.
    bool Exists(TwkXItem* item);
    // A kind that changed what an item's compare key is made of (a rename in place) tells the
    // folder, so that the duplicate test finds the item under its new key.
    void UpdateItemKey(TwkXItem* item);
    // Whether an enumeration was started and has not finished yet.
    bool IsEnumerating();
    // The folder's lock, for kinds whose handlers must hold it across several steps (recursive).
    std::recursive_timed_mutex& FolderMutex() { return mutex_; }

    // Raises the code on the folder's signal with a folder event record (this folder, id).
    void RaiseFolderEvent(uint32_t code, uint32_t id);
    void RaiseUpdateItem(uint32_t id) { RaiseFolderEvent(cEventFolderUpdateItem, id); }

    // The enumerator's reports: 300 and 301 are raised again (301 also ends the first enumeration).
    void OnEvent(uint32_t code, void* payload) override;
    // The events of the held items: 201 -> cache update and 305, 202 -> the new job is tagged with
    // this folder, 203 -> 305.
    virtual void OnItemEvent(uint32_t code, void* payload);

    // The tag the folder gives to its items' jobs.
    void* JobTag() { return static_cast<TwkXFolder*>(this); }

private:
    // 16 bytes: a listing holds them by the hundred thousand.
    struct Entry {
        TwkXItem* item;
        uint32_t id;
        uint32_t keyHash;  // 0: the kind has no compare key
    };

    // Under the lock: the position of the entry with that id, or -1.
    int64_t FindIndex(uint32_t id) const;
    // The item's key hash (never 0), or 0 for kinds without a compare key.
    static uint32_t KeyHash(TwkXItem* item);
    static uint32_t HashKey(std::u16string_view key);
    void IndexEntry(const Entry& entry);
    void UnindexEntry(const Entry& entry);
    // Under the lock: makes every entry's key hash and the index, unless made already.
    void IndexKeys();
    // Cancels the running enumerator and waits for its end; then releases it.
    void StopEnumerator();
    // Disconnects and releases items taken out of the list (outside the folder lock).
    void DropEntries(std::vector<Entry>& entries);

    std::recursive_timed_mutex mutex_;
    std::u16string address_;
    std::atomic<CTwkDoc*> document_{nullptr};
    libqz::qzRefPtr<TwkXNumbering> numbering_;  // under the lock
    std::vector<Entry> items_;                  // under the lock; ascending ids
    TwkFolderKeyIndex keyIndex_;                // under the lock
    uint32_t unkeyed_ = 0;                      // under the lock: held items without key
    // Under the lock. The key hashes and the index are made at the first duplicate test or key
    // look-up, not while a first listing adds its items (which tests nothing): until then entries
    // hold no hash and the index is empty.
    bool keysIndexed_ = false;
    std::atomic<uint32_t> count_{0};
    std::atomic<bool> firstEnumeration_{true};

    std::mutex enumeratorLock_;
    libqz::qzRefPtr<TwkXJob> enumerator_;

    std::mutex folderItemLock_;
    bool folderItemLooked_ = false;
    libqz::qzRefPtr<TwkXItem> folderItem_;
};

}  // namespace twk
