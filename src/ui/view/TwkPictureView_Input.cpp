// The picture views' mouse, wheel, focus, drag and drop handling, shared by the grid and the cards.
// Qt's events call the handlers below with the MK_* state of the buttons and modifiers.

#include "ui/view/TwkPictureView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <stdexcept>

#include "core/base/TwkCodes.h"
#include "core/tab/CTwkDoc.h"
#include "platform/time/clock.h"
#include "ui/view/TwkViewServer.h"

namespace twk {

namespace {

// Turns Qt's mouse, wheel, focus and drag events into selection, scrolling and drag and drop. The
// event overrides convert buttons and modifiers and pass them to the On... handlers. A press
// leaves its state in flags_, pressPoint_ and pressIndex_; the moves read it to decide on a drag,
// and the release either collapses the selection or finds the state already cleared by a drag.
// Drags over the view go to the helper, whose questions OnHelperEvent answers by writing into the
// helper's own fields.
constexpr int kDragScrollZone = 32;
// Least time between two scroll steps while a drag rests in an edge zone.
constexpr uint32_t kDragScrollPeriodMs = 100;
// Qt gives the wheel angle in eighths of a degree, and a usual notch is 15 degrees, hence 120.
constexpr int kWheelNotch = 120;

// The helper has its own key bits for drops, apart from the MK_* state the mouse handlers take.
uint32_t DropKeyState(Qt::KeyboardModifiers held)
{
    return ((held & Qt::ShiftModifier) ? TwkViewHelper::kKeyShift : 0) |
           ((held & Qt::ControlModifier) ? TwkViewHelper::kKeyCtrl : 0) | ((held & Qt::AltModifier) ? TwkViewHelper::kKeyAlt : 0);
}

WPARAM MouseState(const QMouseEvent& event)
{
    // For a press Qt's buttons() includes the button just pressed; for a release it no longer
    // includes the one let go.
    return platform::ui::MouseKeyState(event.buttons(), event.modifiers());
}

}  // namespace

// ---- Selection by the mouse

void TwkPictureView::OnLButtonDown(WPARAM flags, const QPoint& point)
{
    // The modifiers are kept from the press, and OnLButtonUp goes by these rather than by what is
    // held at the release.
    flags_.left = true;
    flags_.right = (flags & MK_RBUTTON) != 0;
    flags_.middle = (flags & MK_MBUTTON) != 0;
    flags_.shift = (flags & MK_SHIFT) != 0;
    flags_.ctrl = (flags & MK_CONTROL) != 0;
    pressPoint_ = point;
    dragStarted_ = false;
    const int oldFocus = focusIndex_;
    pressIndex_ = HitTest(point);
    if (pressIndex_ < 0) {
        // A press on empty space takes the focus away in the grid, while the cards keep theirs.
        // The selection and the anchor are dropped in both.
        if (grid_) {
            if (focusIndex_ >= 0) helper_.SetFocusAt(static_cast<uint32_t>(focusIndex_), false);
            focusIndex_ = hoverIndex_ = -1;
        }
        anchorIndex_ = -1;
        ClearSelectionCount();
        helper_.RefreshView();
    } else {
        const auto pressed = static_cast<uint32_t>(pressIndex_);
        // Must be read before anything is cleared. Pressing an item that is already selected keeps
        // the whole selection, so that several items can be dragged together.
        const bool wasSelected = helper_.IsSelectedAt(pressed);
        if (focusIndex_ >= 0) helper_.SetFocusAt(static_cast<uint32_t>(focusIndex_), false);
        if (!wasSelected && !flags_.ctrl) ClearSelectionCount();
        if (flags_.shift && anchorIndex_ != -1) {
            // The range runs from the anchor to the pressed item in either direction, both
            // included: anchor 7 and press 3 select 3 to 7, five items. The anchor itself stays,
            // so the next shift press spans from the same item.
            const int low = std::min(anchorIndex_, pressIndex_), high = std::max(anchorIndex_, pressIndex_);
            uint32_t count = 0;
            for (int p = low; p <= high; ++p) count += helper_.SelectAt(static_cast<uint32_t>(p)) ? 1 : 0;
            helper_.SetFocusAt(pressed, true);
            focusIndex_ = pressIndex_;
            helper_.selectedCount = count;
        } else {
            // Counted only if the item was not selected before, since its flag and its place in
            // the count are then already there.
            if (!wasSelected && helper_.SelectAt(pressed)) ++helper_.selectedCount;
            helper_.SetFocusAt(pressed, true);
            focusIndex_ = anchorIndex_ = pressIndex_;
        }
        helper_.RefreshView();
    }
    RedrawAll();
    // Compared with the focus before the press, so pressing the focused item again schedules no
    // report.
    if (focusIndex_ != oldFocus) helper_.ScheduleFocusReport();
}

void TwkPictureView::OnLButtonUp(WPARAM, const QPoint&)
{
    // False when a drag has cleared the flags, and at the second release of a double click, which
    // has no recorded press of its own. The selection then stays as it is.
    if (flags_.left && !flags_.shift && !flags_.ctrl) {
        // No drag came of the press: the selection collapses to the pressed item.
        ClearSelectionCount();
        // A press on empty space has a negative index, and the selection stays empty with a count
        // of 0.
        if (pressIndex_ >= 0 && helper_.SelectAt(static_cast<uint32_t>(pressIndex_))) helper_.selectedCount = 1;
        helper_.RefreshView();
        RedrawAll();
    }
    flags_ = {};
    dragStarted_ = false;
}

void TwkPictureView::OnLButtonDblClk(WPARAM, const QPoint& point)
{
    // Empty space leads to the parent folder. On an item the whole selection is executed, which
    // the first click without modifiers has already reduced to that item.
    if (HitTest(point) < 0) {
        if (document_) document_->GetController().BrowseParent();
        return;
    }
    std::vector<uint32_t> ids;
    helper_.GetSelectedIds(ids);
    if (!ids.empty()) helper_.ExecuteItems(ids);
}

void TwkPictureView::OnRButtonDown(WPARAM flags, const QPoint& point)
{
    // Only records the press; selection, focus and pressIndex_ are left alone, so a right drag
    // takes the items selected before.
    flags_.left = (flags & MK_LBUTTON) != 0;
    flags_.right = true;
    flags_.middle = (flags & MK_MBUTTON) != 0;
    flags_.shift = (flags & MK_SHIFT) != 0;
    flags_.ctrl = (flags & MK_CONTROL) != 0;
    pressPoint_ = point;
}

void TwkPictureView::OnRButtonUp(WPARAM, const QPoint&)
{
    flags_ = {};
    dragStarted_ = false;
}

void TwkPictureView::OnMouseMove(WPARAM, const QPoint& point)
{
    // A press starts a drag once the pointer left the system's drag distance, as the platform's
    // drag loop would have waited for before beginning.
    const bool moved = (point - pressPoint_).manhattanLength() >= QApplication::startDragDistance();
    // The distance is the sum of both axes: with a drag distance of 10, moving 6 across and 4 down
    // is enough.
    if (flags_.left) {
        if (dragStarted_ || !moved) return;
        // Set before the hit test, so a press on empty space is tried once and then ignored until
        // the release.
        dragStarted_ = true;
        if (HitTest(pressPoint_) >= 0) StartDragOfSelection(false);
        return;
    }
    if (flags_.right) {
        // Needs no dragStarted_ test, as StartDragOfSelection clears flags_ and so ends this
        // branch for later moves.
        if (moved && HitTest(pressPoint_) >= 0) StartDragOfSelection(true);
        return;
    }
    const int hovered = HitTest(point);
    // Moving about within one item ends here and causes no redraw.
    if (hovered == hoverIndex_) return;
    const int previous = hoverIndex_;
    hoverIndex_ = hovered;
    OnHoverChanged(previous);
}

// The position left behind is not needed, because redrawing everything covers both it and the new
// one.
void TwkPictureView::OnHoverChanged(int) { RedrawAll(); }

void TwkPictureView::StartDragOfSelection(bool right)
{
    std::vector<uint32_t> ids;
    helper_.GetSelectedIds(ids);
    if (!ids.empty()) {
        const uint32_t allowed = helper_.GetAllowedEffects(ids);
        // Both marks are set before StartDrag and cleared when it returns, so the helper can tell
        // during the call that the drag is the view's own and which button began it.
        if (right) helper_.rightDrag = 1;
        helper_.ownDrag = 1;
        helper_.StartDrag(ids, allowed);
        helper_.ownDrag = 0;
        helper_.rightDrag = 0;
    }
    // Done even if nothing was selected, so later moves and the release no longer count as part of
    // this press.
    flags_ = {};
    dragStarted_ = false;
}

// ---- Wheel, focus and drag scrolling

void TwkPictureView::OnMouseWheel(WPARAM, int delta, const QPoint&)
{
    // Division drops part notches toward zero: 60 gives 0 and is ignored, -300 gives -2. A
    // positive count scrolls up, so one notch at a top of 500 with cells 120 high goes to 380.
    const int notches = delta / kWheelNotch;
    if (notches == 0) return;
    // The scroll view keeps the position within the content less the client.
    ScrollToPosition(QPoint(GetScrollPosition().x(), ScrollTop() - cell_.height() * notches));
}

// Cleared both on gaining and on losing the focus, so a sequence begun before the change is not
// carried on after it.
void TwkPictureView::OnSetFocus() { TwkViewHelper::ClearKeySequence(); }

void TwkPictureView::OnKillFocus() { TwkViewHelper::ClearKeySequence(); }

DWORD TwkPictureView::OnDragScroll(const QPoint& point, uint32_t now)
{
    const int top = ScrollTop();
    // A zone counts only while there is something left to scroll in its direction. In a client 400
    // high, y = 369 is 31 from the bottom and inside the zone, 368 is not.
    const bool upZone = top > 0 && point.y() < kDragScrollZone;
    const bool downZone = ClientHeight() - point.y() < kDragScrollZone && top < verticalScrollBar()->maximum();
    if (!upZone && !downZone) {
        // Leaving the zones forgets the time, so coming back has to wait the full period again.
        helper_.lastScrollTime = 0;
        return 0;
    }
    // The first move in a zone only starts the clock, so a drag that just crosses the edge does
    // not scroll.
    if (helper_.lastScrollTime == 0) {
        helper_.lastScrollTime = now;
        return 0;
    }
    // Unsigned subtraction stays right when the tick counter wraps. Exactly 100 ms is still too
    // early; the step needs more.
    if (now - helper_.lastScrollTime <= kDragScrollPeriodMs) return 0;
    helper_.lastScrollTime = now;
    // As the bar's own line step: OnVScroll hears SB_LINEUP or SB_LINEDOWN.
    verticalScrollBar()->triggerAction(upZone ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
    return DROPEFFECT_SCROLL;
}

// ---- The helper's questions

void TwkPictureView::OnHelperEvent(uint32_t code, void* data)
{
    switch (code) {
    case cEventViewHelperDropRedraw:
        RedrawAll();
        break;
    case cEventViewHelperDropItemRedraw:
        // The pointer carries the position as a number and must not be read through.
        DrawItemAt(static_cast<int>(reinterpret_cast<intptr_t>(data)));
        break;
    case cEventViewHelperHitTest:
        // A negative index tells the helper that the point lies on no item.
        helper_.hitIndex = HitTest(QPoint(helper_.hitX, helper_.hitY));
        break;
    case cEventViewHelperDropHighlight: {
        TwkViewServer* server = GetServer();
        try {
            if (server && helper_.dropIndex >= 0) helper_.dropItemId = server->GetItemId(static_cast<uint32_t>(helper_.dropIndex));
        } catch (const std::runtime_error&) {
        }
        break;
    }
    case cEventViewHelperQuerySelected:
        // The sign is tested before the cast, as -1 would become a huge position.
        helper_.queryIndexSelected = helper_.queryIndex >= 0 && helper_.IsSelectedAt(static_cast<uint32_t>(helper_.queryIndex));
        break;
    case cEventViewHelperQueryFocus: {
        // Starts from "no focused item", which remains the answer without a server or a focus.
        // hasFocusItem is set after GetItemId has returned, so an exception leaves it at 0.
        helper_.focusItemId = 0;
        helper_.hasFocusItem = 0;
        TwkViewServer* server = GetServer();
        if (server && focusIndex_ >= 0) {
            try {
                helper_.focusItemId = server->GetItemId(static_cast<uint32_t>(focusIndex_));
                helper_.hasFocusItem = 1;
            } catch (const std::runtime_error&) {
                helper_.focusItemId = 0;
            }
        }
        break;
    }
    default:
        break;
    }
}

// ---- Qt's events

void TwkPictureView::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(MouseState(*event), point);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(MouseState(*event), point);
    // Accepted for other buttons too, which keeps Qt from passing the event on to the parent
    // widget.
    event->accept();
}

void TwkPictureView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(MouseState(*event), point);
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(MouseState(*event), point);
    event->accept();
}

void TwkPictureView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) OnLButtonDblClk(MouseState(*event), event->position().toPoint());
    event->accept();
}

void TwkPictureView::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(MouseState(*event), event->position().toPoint());
    event->accept();
}

void TwkPictureView::wheelEvent(QWheelEvent* event)
{
    // The view's own scrolling only: the scroll area's wheel handling would scroll once more.
    OnMouseWheel(platform::ui::MouseKeyState(event->buttons(), event->modifiers()), event->angleDelta().y(),
                 event->position().toPoint());
    event->accept();
}

void TwkPictureView::focusInEvent(QFocusEvent* event)
{
    ScrollView::focusInEvent(event);
    OnSetFocus();
}

void TwkPictureView::focusOutEvent(QFocusEvent* event)
{
    ScrollView::focusOutEvent(event);
    OnKillFocus();
}

void TwkPictureView::dragEnterEvent(QDragEnterEvent* event)
{
    helper_.OnDragEnter(event->mimeData());
    // Accepted so that the moves come; each move decides the effect.
    event->accept();
}

void TwkPictureView::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint point = event->position().toPoint();
    // A tick that is never 0 (0: no scroll time recorded).
    OnDragScroll(point, platform::timeGetTime() | 1u);
    // Qt's copy, move and link actions have the same bits as the drop effects (1, 2 and 4), so the
    // two can be masked and cast. If the helper asks for move (2) and the source offers only copy
    // (1), the result is 0 and the drop is refused here.
    const uint32_t effect =
        helper_.OnDragOver(event->mimeData(), DropKeyState(event->modifiers()), point) & static_cast<uint32_t>(event->possibleActions());
    if (effect == 0) {
        event->ignore();
        return;
    }
    event->setDropAction(static_cast<Qt::DropAction>(effect));
    event->accept();
}

void TwkPictureView::dragLeaveEvent(QDragLeaveEvent* event)
{
    // A drag that leaves gets no drop event, so the target kept by the helper has to be reset
    // here.
    helper_.ResetDropTarget();
    ScrollView::dragLeaveEvent(event);
}

void TwkPictureView::dropEvent(QDropEvent* event)
{
    // The action settled by the last accepted move. It is handed to the helper and then set again
    // unchanged, so the source is told the same effect that was carried out with.
    const auto effect = static_cast<uint32_t>(event->dropAction());
    helper_.OnDrop(event->mimeData(), effect, event->position().toPoint(), DropKeyState(event->modifiers()));
    event->setDropAction(static_cast<Qt::DropAction>(effect));
    event->accept();
}

}  // namespace twk
