/*
 * Gives the bars message numbers, key flags and point packing in the Windows form, built from Qt
 * events and points. MakePointLParam packs a point, and GET_X_LPARAM and GET_Y_LPARAM take it
 * apart again. Coordinates outside -32768 to 32767 do not survive the trip.
 */
#pragma once
// The standard window messages and mouse-key flags the bars handle, with their Windows values, and
// the packing of a client point into a message's long parameter (signed 16-bit halves).

#include "platform/base/win_types.h"

#include <QMouseEvent>
#include <QPoint>

#include <cstdint>

namespace twk {

inline constexpr UINT WM_SIZE = 5;
inline constexpr UINT WM_ERASEBKGND = 20;
inline constexpr UINT WM_TIMER = 275;
inline constexpr UINT WM_MOUSEMOVE = 512;
inline constexpr UINT WM_LBUTTONDOWN = 513;
inline constexpr UINT WM_LBUTTONUP = 514;

inline constexpr WPARAM MK_LBUTTON = 1;
inline constexpr WPARAM MK_RBUTTON = 2;
inline constexpr WPARAM MK_SHIFT = 4;
inline constexpr WPARAM MK_CONTROL = 8;

// Each half is cut to 16 bits before joining, or the sign bits of a negative low would overwrite
// high: (-1, 2) gives 0x0002FFFF.
constexpr LPARAM MAKELPARAM(int low, int high)
{
    return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}
constexpr int LOWORD(LPARAM value) { return static_cast<uint16_t>(value & 0xFFFF); }
constexpr int HIWORD(LPARAM value) { return static_cast<uint16_t>((value >> 16) & 0xFFFF); }
// Signed, unlike LOWORD: for a low half of 0xFFFF this gives -1 and LOWORD 65535.
constexpr int GET_X_LPARAM(LPARAM value) { return static_cast<int16_t>(value & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }

inline LPARAM MakePointLParam(const QPoint& point) { return MAKELPARAM(point.x(), point.y()); }

inline WPARAM MouseKeyFlags(const QMouseEvent* event)
{
    WPARAM flags = 0;
    // buttons() is the state after the event, so the release of the left button arrives without
    // MK_LBUTTON.
    if (event->buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
    if (event->buttons() & Qt::RightButton) flags |= MK_RBUTTON;
    if (event->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

}  // namespace twk
