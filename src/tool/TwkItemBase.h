#pragma once
// The common base of every item kind: the information and property maps under the item's own lock,
// the query entry with the kind's lazy initialisation, and the event face through which query-info
// jobs tell the item's listeners (its folder) that a value started, arrived or was queued.
//
// A kind derives from TwkItemBase, answers its own names in OnQueryInfo and is made a component
// object with qzObjectRoot<Kind, TwkItemBase>. What the kind does not answer goes to the query-info
// server once one is installed (SetQueryInfoServer); without one the kind's code is the answer.

#include <atomic>
#include <map>

#include "tool/TwkXItem.h"

namespace libqz {
class qzMutex;
}

namespace twk {

class TwkItemBase : public TwkXItem, public trait::TwkConnectable, public trait::TwkEventReceiver {
public:
    // The query-info server's entry, for the names the item kind does not answer itself.
    using QueryInfoServer = HRESULT (*)(TwkQueryInfoArgs& args);
    static void SetQueryInfoServer(QueryInfoServer server);

    explicit TwkItemBase(uint32_t itemId = 0);
    ~TwkItemBase() override;
    TwkItemBase(const TwkItemBase&) = delete;
    TwkItemBase& operator=(const TwkItemBase&) = delete;

    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    uint32_t GetItemId() override { return itemId_; }

    bool HasInfo(const std::u16string& name) override;
    bool GetInfo(const std::u16string& name, libqz::qzValue& value) override;
    void SetInfo(const std::u16string& name, const libqz::qzValue& value) override;
    void GetInfoName(std::u16string_view pattern, std::vector<std::u16string>& names) override;

    bool HasProperty(const std::u16string& name) override;
    bool GetProperty(const std::u16string& name, int32_t& value) override;
    void SetProperty(const std::u16string& name, int32_t value) override;
    void ClearProperty(const std::u16string& name) override;
    void GetPropertyName(std::u16string_view pattern, std::vector<std::u16string>& names) override;

    trait::TwkEventReceiver* GetEventReceiver() override { return this; }

protected:
    // Run once, before the first query is answered, under the item's lock.
    virtual void DoInitialize() {}
    // The kind's own names; the base answers TWK_E_QUERYINFO_NOTHANDLED.
    virtual HRESULT OnQueryInfo(TwkQueryInfoArgs& args);
    // Raises the query-info events (200-203) on the item's signal; other codes are ignored.
    void OnEvent(uint32_t code, void* payload) override;

private:
    uint32_t itemId_;
    libqz::qzMutex* mutex_;
    bool initialized_ = false;
    std::map<std::u16string, libqz::qzValue> info_;
    std::map<std::u16string, int32_t> properties_;
};

}  // namespace twk
