#pragma once
// A folder kind of the tests' own, for every test of folders, views and tabs: FakeFolder holds
// FakeItems, which compare by name; its enumerator adds one item per name of the folder's list on a
// thread of its own (the task manager attached with twk::AttachTaskManager runs it).
//
// Header-only: only the test programs that link the folder library include it.
//
//   twk::TwkTaskManager manager;            // started, attached
//   auto* folder = FakeFolder::Make(u"fake:a");
//   folder->SetNames({u"a", u"b"});
//   folder->BeginEnumerate();               // 300, 302 (a), 302 (b), 301 on the enumerator's thread
//   ... folder->Close(); folder->Release();

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "folder/common/TwkFolder.h"
#include "libqz/qzObject.h"
#include "support/named_item.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkItemBase.h"
#include "core/tasks/TwkItemEnumeratorBase.h"
#include "core/items/TwkQueryInfo.h"

namespace twk_test {

// An item of the fake kind. Its name is fixed at creation, stored as "File.Name" and is its compare
// key. Counts its initialisations; answers "Fake.Name" itself.
class FakeItem : public libqz::qzObjectRoot<FakeItem, NamedItem> {
public:
    static constexpr libqz::qzGuid kId{0x5C0E61A2, 0x2B7D, 0x4F3E, {0x9D, 0x11, 0x6E, 0x48, 0x0A, 0xB2, 0x73, 0x19}};

    static FakeItem* Make(std::u16string name) { return QZ_NEW(FakeItem, std::move(name)); }

    explicit FakeItem(std::u16string name) : qzObjectRoot(std::move(name))
    {
        libqz::qzValue value;
        value.SetWideString(name_);
        SetInfo(u"File.Name", value);
    }

    void DoInitialize() override { ++initializations; }
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        if (args.name == u"Fake.Name") {
            args.value.SetWideString(name_);
            return S_OK;
        }
        return TwkItemBase::OnQueryInfo(args);
    }

    // Hands an event to the item as a job would (200-203).
    void Notify(uint32_t code, void* payload) { GetEventReceiver()->SendEvent(code, payload); }

    std::atomic<int> initializations{0};
};

// Adds one FakeItem per name, in order, testing the cancel flag before each. `afterItem` (when set)
// runs after each addition with the item's position; it may block in WaitForCancel.
class FakeEnumerator : public libqz::qzObjectRootHelper<twk::TwkItemEnumeratorBase> {
public:
    static FakeEnumerator* Make(twk::TwkFolder* folder, std::vector<std::u16string> names,
                                std::function<void(FakeEnumerator&, size_t)> afterItem = {})
    {
        FakeEnumerator* e = QZ_NEW(FakeEnumerator);
        e->SetFolder(folder, folder->GetEventReceiver());
        e->names_ = std::move(names);
        e->afterItem_ = std::move(afterItem);
        return e;
    }

    // Waits until the enumerator is cancelled or the time passes; true when cancelled.
    bool WaitForCancel(DWORD milliseconds) { return GetCancelEvent()->Wait(milliseconds) == WAIT_OBJECT_0; }

    std::atomic<size_t> added{0};
    std::atomic<bool> ended{false};

protected:
    int OnExecMain() override
    {
        auto* folder = static_cast<twk::TwkXFolder*>(GetFolder());
        for (size_t i = 0; i < names_.size() && !IsCancelled(); ++i) {
            FakeItem* item = FakeItem::Make(names_[i]);
            folder->AddItem(item);
            item->Release();
            ++added;
            if (afterItem_) afterItem_(*this, i);
        }
        ended = true;
        return 0;
    }

private:
    std::vector<std::u16string> names_;
    std::map<std::u16string, libqz::qzValue> infos_;
    twk::TwkXItem* folderItem_ = nullptr;
    std::function<void(FakeEnumerator&, size_t)> afterItem_;
};

// A folder of the fake kind. Its address is anything; "Address" answers it. Each enumeration adds
// the names given by SetNames (read when the enumeration starts). The protected operations of the
// base are open to tests.
class FakeFolder : public libqz::qzObjectRoot<FakeFolder, twk::TwkFolder> {
public:
    static constexpr libqz::qzGuid kId{0x2F8D9C44, 0x7A61, 0x4B0E, {0x8C, 0x35, 0x1D, 0x92, 0xE4, 0x07, 0x5B, 0xA8}};

    static FakeFolder* Make(const std::u16string& address = u"fake:")
    {
        FakeFolder* folder = QZ_NEW(FakeFolder);
        folder->SetAddress(address);
        return folder;
    }

    void SetNames(std::vector<std::u16string> names)
    {
        std::lock_guard guard(lock_);
        names_ = std::move(names);
    }
    // Runs after each item of the following enumerations (see FakeEnumerator).
    void SetAfterItem(std::function<void(FakeEnumerator&, size_t)> afterItem)
    {
        std::lock_guard guard(lock_);
        afterItem_ = std::move(afterItem);
    }
    // The enumerators made so far (not referenced; the folder or the task manager holds them while
    // they run).
    int EnumeratorCount() const { return enumerators_.load(); }

    twk::TwkXJob* CreateItemEnumerator() override
    {
        std::lock_guard guard(lock_);
        ++enumerators_;
        return FakeEnumerator::Make(this, names_, afterItem_);
    }
    bool GetInfo(const std::u16string& name, libqz::qzValue& value) override
    {
        if (name == u"Address") {
            value.SetWideString(GetAddress());
            return true;
        }
        std::lock_guard guard(lock_);
        const auto found = infos_.find(name);
        if (found == infos_.end()) return false;
        value = found->second;
        return true;
    }
    // A further value GetInfo answers (capabilities such as "CanCopyTo", "NameForParse").
    void SetFolderInfo(const std::u16string& name, const libqz::qzValue& value)
    {
        std::lock_guard guard(lock_);
        infos_[name] = value;
    }
    // The folder's own item (held); null gives the base's answer.
    void SetFolderItem(twk::TwkXItem* item)
    {
        if (item) item->AddRef();
        std::lock_guard guard(lock_);
        libqz::qzSafeRelease(folderItem_);
        folderItem_ = item;
    }
    twk::TwkXItem* GetFolderItem() override
    {
        {
            std::lock_guard guard(lock_);
            if (folderItem_) {
                folderItem_->AddRef();
                return folderItem_;
            }
        }
        return TwkFolder::GetFolderItem();
    }
    ~FakeFolder() override { libqz::qzSafeRelease(folderItem_); }
    bool GetAddressParts(twk::TwkAddressParts& parts) override
    {
        parts.emplace_back(GetAddress(), GetAddress());
        return true;
    }

    using TwkFolder::ClearItems;
    using TwkFolder::DisconnectItem;
    using TwkFolder::Exists;
    using TwkFolder::OnDeleteItem;
    using TwkFolder::RaiseFolderEvent;
    using TwkFolder::RemoveItem;
    using TwkFolder::UpdateItemKey;

protected:
    HRESULT OnSetAddress() override { return S_OK; }

private:
    std::mutex lock_;
    std::vector<std::u16string> names_;
    std::map<std::u16string, libqz::qzValue> infos_;
    twk::TwkXItem* folderItem_ = nullptr;
    std::function<void(FakeEnumerator&, size_t)> afterItem_;
    std::atomic<int> enumerators_{0};
};

}  // namespace twk_test
