#pragma once
// A tab as the view helper sees it, for the tests of the helper and its item filters: a folder of
// the tests' own kind holding HelperItems, a document holding the folder, and a view server whose
// shown list is built from the folder through its filter and sort jobs.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/tab/CTwkDoc.h"
#include "support/fake_folder.h"
#include "support/named_item.h"
#include "support/test_util.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkItemBase.h"
#include "ui/view/TwkViewServer.h"

namespace twk_test {

// Values to give items and folders.
inline libqz::qzValue TextValue(const std::u16string& text)
{
    libqz::qzValue value;
    value.SetWideString(text);
    return value;
}
inline libqz::qzValue BoolValue(bool on)
{
    libqz::qzValue value;
    value.SetBool(on);
    return value;
}

// Answers "Name" and "Title" (its name), "Size", "Private.CanCopy" (as made), "Private.Address"
// (only when given), "Ready" (true once `ready` is set, pending before), "Stuck" (pending for
// ever) and any other information the test set on it.
class HelperItem : public libqz::qzObjectRoot<HelperItem, twk_test::NamedItem> {
public:
    static constexpr libqz::qzGuid kId{0x3A1F7E20, 0x55C1, 0x4D09, {0x8E, 0x61, 0x0B, 0x2D, 0x9C, 0x44, 0x17, 0xE3}};
    static HelperItem* Make(std::u16string name, int32_t size, bool canCopy = true, std::u16string address = {})
    {
        HelperItem* item = QZ_NEW(HelperItem);
        item->name_ = std::move(name);
        item->size_ = size;
        item->canCopy_ = canCopy;
        item->address_ = std::move(address);
        return item;
    }
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        if (args.name == u"Name" || args.name == u"Title") {
            args.value.SetWideString(name_);
            return S_OK;
        }
        if (args.name == u"Size") {
            args.value.SetInt32(size_);
            return S_OK;
        }
        if (args.name == u"Private.CanCopy") {
            args.value.SetBool(canCopy_);
            return S_OK;
        }
        if (args.name == u"Private.Address" && !address_.empty()) {
            args.value.SetWideString(address_);
            return S_OK;
        }
        if (args.name == u"Ready") {
            ++readyQueries;
            if (!ready) return TWK_E_QUERYINFO_JOB;
            args.value.SetBool(true);
            return S_OK;
        }
        if (args.name == u"Stuck") return TWK_E_QUERYINFO_JOBRUNNING;
        // Anything else a test gave the item.
        if (GetInfo(args.name, args.value)) return S_OK;
        return TWK_E_QUERYINFO_NOTFOUND;
    }

    std::atomic<bool> ready{false};
    std::atomic<int> readyQueries{0};

private:
    int32_t size_ = 0;
    bool canCopy_ = true;
    std::u16string address_;
};

// The folder, document and view server of one tab. Add items, then Show() them through the
// server (optionally with a filter text).
class TabFixture {
public:
    explicit TabFixture(const std::u16string& address = u"fake:tab")
    {
        folder = FakeFolder::Make(address);
        document.SetFolder(folder);
        server = std::make_unique<twk::TwkViewServer>();
        server->Attach();
        server->SetSortMix(false);
        server->SetCompare([](const std::u16string&, const libqz::qzValue& a, const libqz::qzValue& b) {
            return libqz::qzValue::Compare(a, b);
        });
        server->SetFolder(folder);
        server->SetFilterTextSource([this] { return filterText; });
    }
    ~TabFixture()
    {
        server.reset();
        document.SetFolder(nullptr);
        folder->Close();
        folder->Release();
        for (HelperItem* item : items) item->Release();
    }
    TabFixture(const TabFixture&) = delete;
    TabFixture& operator=(const TabFixture&) = delete;

    HelperItem* Add(std::u16string name, int32_t size, bool canCopy = true, std::u16string address = {})
    {
        HelperItem* item = HelperItem::Make(std::move(name), size, canCopy, std::move(address));
        folder->AddItem(item);
        items.push_back(item);
        return item;
    }
    // Filters and sorts every item of the folder by name with the filter text; true once shown.
    bool Show(std::u16string text = {})
    {
        filterText = std::move(text);
        if (!enumerated_) {
            server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
            for (HelperItem* item : items) {
                twk::TwkFolderEvent event{folder, item->GetItemId()};
                server->OnFolderEvent(twk::cEventFolderCreateItem, &event);
            }
            server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
            enumerated_ = true;
        }
        server->FilterItems();
        const bool done = PumpUntil(
            [&] { return !server->HasPendingItem() && server->GetPendingSortItemCount() == 0; }, std::chrono::seconds(20));
        server->BuildItems();
        return done;
    }
    // The names of the ids, in order.
    std::vector<std::u16string> Names(const std::vector<uint32_t>& ids)
    {
        std::vector<std::u16string> names;
        for (uint32_t id : ids)
            for (HelperItem* item : items)
                if (item->GetItemId() == id) names.push_back(item->Name());
        return names;
    }
    uint32_t Id(size_t n) const { return items[n]->GetItemId(); }

    FakeFolder* folder = nullptr;
    twk::CTwkDoc document;
    std::unique_ptr<twk::TwkViewServer> server;
    std::vector<HelperItem*> items;
    std::u16string filterText;

private:
    bool enumerated_ = false;
};

}  // namespace twk_test
