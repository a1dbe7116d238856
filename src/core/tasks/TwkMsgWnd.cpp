/*
 * Turns messages that reach the window, posted directly or through an attached queue, into events;
 * queued ones re-enter WindowProc from Drain, so both routes are handled alike.
 */
#include "core/tasks/TwkMsgWnd.h"

#include "core/base/TwkCodes.h"

namespace twk {

bool TwkMsgWnd::Create(platform::WindowHandle parent, uint32_t controlId)
{
    SetParentHandle(parent);
    SetControlId(controlId);
    return true;
}

TwkMsgWnd::~TwkMsgWnd()
{
    // Unbound while the base window still exists: the queue stops its timer, a child of this
    // window, and forgets both.
    if (queue_) queue_->Bind(nullptr, nullptr);
}

void TwkMsgWnd::AttachQueue(TwkMsgQueue* queue)
{
    if (queue_) queue_->Bind(nullptr, nullptr);
    queue_ = queue;
    if (queue_) queue_->Bind(this, [this](const TwkMsgQueue::Message& m) { WindowProc(m.message, m.wParam, m.lParam); });
}

LRESULT TwkMsgWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == TwkMsgQueue::kWakeMessage && queue_) {
        queue_->Drain();
        return 0;
    }
    if (msg >= cMsgRaisedFirst && msg <= cMsgRaisedLast) {
        TwkMsgRecord record{msg, wParam, lParam};
        RaiseEvent(msg, &record);
        // The record starts as handled with result 0, so a message no receiver changes skips the
        // default processing.
        if (record.handled) return record.result;
    }
    return platform::Window::WindowProc(msg, wParam, lParam);
}

}  // namespace twk
