/*
 * Raises messages in one fixed range as events carrying a record, and gives everything else, or a
 * record left unhandled, to the platform window's own procedure.
 */
#include "tool/TwkMsgWnd.h"

#include "tool/TwkCodes.h"

namespace twk {

bool TwkMsgWnd::Create(platform::WindowHandle parent, uint32_t controlId)
{
    SetParentHandle(parent);
    SetControlId(controlId);
    return true;
}

LRESULT TwkMsgWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg >= cMsgRaisedFirst && msg <= cMsgRaisedLast) {
        TwkMsgRecord record{msg, wParam, lParam};
        RaiseEvent(msg, &record);
        if (record.handled) return record.result;
    }
    return platform::Window::WindowProc(msg, wParam, lParam);
}

}  // namespace twk
