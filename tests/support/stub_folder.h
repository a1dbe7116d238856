/*
 * Implements the folder, connectable and event-receiver interfaces with fixed answers: lookups
 * give null, zero or false, and file operations fail. The document pointer is the only state,
 * written by SetWindow and read back by GetWindow. The two interface getters return the object
 * itself, so code that connects to a folder gets a usable pointer even from a stub.
 */
#pragma once
// A folder face that answers nothing: the base for core tests that need some folder but cannot link
// the folder library. Derive, override what the test reads, and close it with qzObjectRoot:
//   class MyFolder : public libqz::qzObjectRoot<MyFolder, twk_test::StubFolder> { ... };

#include "core/base/TwkCodes.h"
#include "core/items/TwkXFolder.h"

namespace twk_test {

class StubFolder : public twk::TwkXFolder, public twk::trait::TwkConnectable, public twk::trait::TwkEventReceiver {
public:
    void Close() override {}
    // Null here means there is no job to run, so a test whose code enumerates the folder has to
    // override this.
    twk::TwkXJob* CreateItemEnumerator() override { return nullptr; }
    twk::TwkXItem* GetItemById(uint32_t) override { return nullptr; }
    twk::TwkXItem* GetItemByIndex(uint32_t) override { return nullptr; }
    uint32_t GetItemCount() override { return 0; }
    // The item is dropped: GetItemCount stays 0 and both lookups still return null afterwards.
    void AddItem(twk::TwkXItem*) override {}
    bool GetInfo(const std::u16string&, libqz::qzValue&) override { return false; }
    bool GetAddressParts(twk::TwkAddressParts&) override { return false; }
    void SetNumbering(twk::TwkXNumbering*) override {}
    void SetWindow(twk::CTwkDoc* document) override { document_ = document; }
    twk::CTwkDoc* GetWindow() override { return document_; }
    // This and the four operations below put E_FAIL in the out parameter and also return it, so a
    // caller sees the failure whichever of the two it checks.
    HRESULT CopyTo(HRESULT& result, const std::u16string&, const std::u16string&, uint32_t) override { return result = E_FAIL; }
    HRESULT MoveTo(HRESULT& result, const std::u16string&, const std::u16string&, uint32_t) override { return result = E_FAIL; }
    HRESULT CreateItem(HRESULT& result, const std::u16string&, const twk::TwkCreateItemArgs&) override { return result = E_FAIL; }
    HRESULT RenameItem(HRESULT& result, uint32_t, const std::u16string&) override { return result = E_FAIL; }
    HRESULT DeleteItem(HRESULT& result, uint32_t, uint32_t) override { return result = E_FAIL; }
    bool BrowseParent() override { return false; }
    bool BrowseInto(uint32_t) override { return false; }
    void BeginEnumerate() override {}
    twk::TwkXItem* GetFolderItem() override { return nullptr; }
    // Points into this object, so it is valid only as long as the stub lives.
    twk::trait::TwkConnectable* GetConnectable() override { return this; }
    twk::trait::TwkEventReceiver* GetEventReceiver() override { return this; }

private:
    // Not owned: the stub never deletes it, and it stays null until SetWindow is called.
    twk::CTwkDoc* document_ = nullptr;
};

}  // namespace twk_test
