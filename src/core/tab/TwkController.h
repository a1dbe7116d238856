#pragma once
// A tab's navigation controller. It owns the tab's signal, the pending address, the hidden message
// window through which every navigation reaches the user-interface thread, the history and the
// change-notification counter of the current folder.
//
// Navigating is always the same two steps: SetAddress stores the address as pending and posts
// cMsgSetAddress (32770) to the hidden window; OnSetAddress then switches the folder on the UI thread
// in a fixed sequence of events (703, 704, 701, 702). Requests made before the first is handled
// collapse into the last one. A post made before CreateMsgWnd is lost (PostMessage answers false).
//
// Everything but the folder relay runs on the UI thread. The relay re-raises the current folder's
// events (300-308) on the tab's signal, synchronously, on the folder's own thread, under the global
// event lock: a receiver there must never wait for the UI thread (it posts instead).
//
// An address that no folder kind opens changes nothing: the tab keeps its folder, its view and its
// history, and the refusal is logged and told to the user.
//
// The history holds at most 20 distinct addresses, most recent first. After a successful switch it
// records the folder's own "Address" (the text the steps compare with). A back or forward step
// travels together with its pending address, so a later request that replaces the pending address
// is recorded as usual.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libqz/qzRefPtr.h"
#include "libqz/qzSignal.h"
#include "platform/window/window.h"
#include "core/base/TwkTrait.h"

namespace twk {

class CTwkDoc;
class TwkMsgWnd;
class TwkXFolder;
class TwkXFolderFactory;

class TwkController : public trait::TwkConnectable, public trait::TwkEventReceiver {
public:
    static constexpr size_t kHistorySize = 20;

    // Asks the folder-factory registry for the first factory that takes the address (one reference
    // for the caller), or null. Default: the core's registry.
    using FactoryFinder = std::function<TwkXFolderFactory*(const std::u16string& address)>;
    // Makes the tab the active one and gives its folder view the keyboard focus (the frame installs
    // it; without it nothing is activated).
    using Activator = std::function<void()>;
    // Tells the user why a requested address did not open (the frame installs it; without it the
    // refusal is only logged).
    using Refusal = std::function<void(const std::u16string& text)>;

    TwkController();
    ~TwkController() override;
    TwkController(const TwkController&) = delete;
    TwkController& operator=(const TwkController&) = delete;

    void SetDocument(CTwkDoc* document) { document_ = document; }
    CTwkDoc* GetDocument() const { return document_; }

    // Makes the hidden window (control id 421, logical child of the frame) and connects OnMsgEvent.
    // Once; later calls change nothing. True when the window exists.
    bool CreateMsgWnd(platform::WindowHandle frame);
    TwkMsgWnd* GetMsgWnd() const { return msgWnd_.get(); }
    platform::WindowHandle GetMsgWndHandle() const;

    // Stores the address as the pending one and posts cMsgSetAddress; false when the post was lost
    // (no message window yet).
    bool SetAddress(const std::u16string& address);
    const std::u16string& GetPendingAddress() const { return pending_.address; }

    // Receiver of the hidden window's signal: 32770 switches, other messages go on to the tab's
    // signal unchanged.
    void OnMsgEvent(uint32_t code, void* payload);
    // Connects a receiver to the hidden window's own signal (every program message it gets, 32770
    // included); null before CreateMsgWnd. Disconnect with DisconnectMsgWnd.
    libqz::qzSignal::Handle ConnectMsgWnd(const libqz::qzSignal::Slot& slot);
    void DisconnectMsgWnd(libqz::qzSignal::Handle handle);

    void OnSetAddress();
    void ResetFolder();
    void RefreshFolder();
    bool BrowseItem(uint32_t itemId);
    void BrowseParent();
    void GoBack();
    void GoForward();
    void AddHistory(const std::u16string& address);

    // The history, most recent first.
    std::vector<std::u16string> GetHistory() const;
    // The address the history steps start from: the folder's "Address" while the tab has a folder,
    // else the history text of the last handled navigation.
    std::u16string GetCurrentHistoryAddress() const;

    // The change-notification counter and the message a new registration uses (32826 + counter,
    // the counter then incremented).
    int32_t GetChangeNotifyCounter() const { return changeNotifyCounter_; }
    UINT NextChangeNotifyMessage();

    void SetFactoryFinder(FactoryFinder finder) { findFactory_ = std::move(finder); }
    void SetActivator(Activator activate) { activate_ = std::move(activate); }
    void SetRefusal(Refusal refuse) { refuse_ = std::move(refuse); }
    // What the user is told when the address opens no folder: a missing path is named as missing.
    static std::u16string RefusalText(const std::u16string& address);

protected:
    // Only cEventViewUpdateFilter (615) passes, onto the tab's signal.
    void OnEvent(uint32_t code, void* payload) override;

private:
    // The pending request: the history-step flag belongs to the address it was made with.
    struct Pending {
        std::u16string address;
        bool historyStep = false;
    };
    // Guards the relay against a controller that is gone: cleared under the global event lock.
    struct Liveness {
        TwkController* controller = nullptr;
    };

    bool Post(Pending request);
    libqz::qzRefPtr<TwkXFolderFactory> FindFactory(const std::u16string& address) const;
    void ConnectRelay(TwkXFolder* folder);
    void Raise(uint32_t code);
    void Activate();

    CTwkDoc* document_ = nullptr;
    Pending pending_;
    std::unique_ptr<TwkMsgWnd> msgWnd_;
    libqz::qzSignal::Handle msgConnection_ = nullptr;

    std::vector<std::u16string> history_;  // most recent first, at most kHistorySize
    std::u16string lastHistoryAddress_;

    int32_t changeNotifyCounter_ = 0;
    FactoryFinder findFactory_;
    Activator activate_;
    Refusal refuse_;
    std::shared_ptr<Liveness> alive_;
};

}  // namespace twk
