#pragma once
// Base of every folder enumerator: a job that tells its folder that enumeration begins (300), runs
// the kind's OnExecMain, and tells the folder that it ended (301), also after a cancel. Cancel may
// come from any thread while the enumerator runs: it sets the flag, then the manual-reset event, and
// neither is ever cleared.

#include <atomic>

#include "libqz/qzRefPtr.h"
#include "libqz/qzSync.h"
#include "core/tasks/TwkJobBase.h"

namespace twk {

// Marker identity of enumerators; it adds no operation to the job face.
struct TwkXItemEnumerator {
    static constexpr libqz::qzGuid kId{0x501D1852, 0x7C4C, 0x40EA, {0xAD, 0x15, 0xF3, 0x67, 0x27, 0x2F, 0xCE, 0xD2}};
};

class TwkItemEnumeratorBase : public TwkJobBase {
public:
    TwkItemEnumeratorBase();
    ~TwkItemEnumeratorBase() override;

    const char* GetInterfaceId() override { return libqz::qzGuidText<TwkXItemEnumerator::kId>(); }
    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override;

    void Cancel() override;
    int DoJob() override;

    // The folder being enumerated: its reference (one added, given back at destruction) and the face
    // that receives 300 and 301. Set by the derived enumerator before the job is pushed.
    void SetFolder(TwkXUnknown* folder, trait::TwkEventReceiver* receiver);
    template <class Folder>
    void SetFolder(Folder* folder)
    {
        SetFolder(static_cast<TwkXUnknown*>(folder), static_cast<trait::TwkEventReceiver*>(folder));
    }

protected:
    // The kind's enumeration: add each item to the folder, test IsCancelled between items and wait
    // on GetCancelEvent wherever it blocks. Its result is the job's.
    virtual int OnExecMain() = 0;

    bool IsCancelled() const { return cancelled_.load(); }
    libqz::qzEvent* GetCancelEvent() { return cancelEvent_.get(); }
    TwkXUnknown* GetFolder() { return folder_.get(); }

private:
    libqz::qzRefPtr<TwkXUnknown> folder_;
    trait::TwkEventReceiver* folderReceiver_ = nullptr;
    std::atomic<bool> cancelled_{false};
    libqz::qzRefPtr<libqz::qzEvent> cancelEvent_;
};

}  // namespace twk
