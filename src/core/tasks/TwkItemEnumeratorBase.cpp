/*
 * Brackets a derived class's enumeration with a begin and an end event sent straight to its
 * folder, and passes a cancel request on as a flag plus an event.
 */
#include "core/tasks/TwkItemEnumeratorBase.h"

#include <cassert>

#include "core/base/TwkCodes.h"
#include "libqz/qzRefPtr.h"

namespace twk {

TwkItemEnumeratorBase::TwkItemEnumeratorBase() : cancelEvent_(libqz::qzCreateEvent(__LINE__, __FILE__))
{
    if (cancelEvent_) cancelEvent_->Create(true, false);
}

TwkItemEnumeratorBase::~TwkItemEnumeratorBase() = default;

HRESULT TwkItemEnumeratorBase::QueryInterface(const libqz::qzGuid& id, void** out)
{
    // The marker has no methods, so the pointer handed out is the job face, with a reference the
    // caller must release.
    if (out && id == TwkXItemEnumerator::kId) {
        *out = static_cast<TwkXJob*>(this);
        AddRef();
        return S_OK;
    }
    return TwkJobBase::QueryInterface(id, out);
}

void TwkItemEnumeratorBase::SetFolder(TwkXUnknown* folder, trait::TwkEventReceiver* receiver)
{
    folder_ = libqz::qzShare(folder);
    // This pointer is not counted; folder_ keeps its object alive. A null folder clears both.
    folderReceiver_ = folder ? receiver : nullptr;
}

void TwkItemEnumeratorBase::Cancel()
{
    // Flag first, so that a thread woken by the event already finds IsCancelled true.
    cancelled_.store(true);
    if (cancelEvent_) cancelEvent_->Set();
}

int TwkItemEnumeratorBase::DoJob()
{
    // An enumerator without its folder is a programming error; in release builds it fails instead
    // of crashing.
    assert(folderReceiver_ && "the derived enumerator must set its folder before it runs");
    if (!folderReceiver_) {
        SetResult(E_FAIL);
        return E_FAIL;
    }
    folderReceiver_->SendEvent(cEventFolderBeginEnum, nullptr);
    // This value only becomes Run's return value; GetResult changes only if OnExecMain calls
    // SetResult.
    const int r = OnExecMain();
    folderReceiver_->SendEvent(cEventFolderEndEnum, nullptr);
    return r;
}

}  // namespace twk
