/*
 * Moves or stretches a dialog's controls when the dialog grows beyond its design size. SetDialog
 * and Add must come before Init, which records each control's design rectangle. Resize works from
 * these records and not from the current geometry, so repeated calls do not add up and shrinking
 * back restores the design. Controls are looked up by id on each call, and one that is not found
 * is skipped.
 */
#include "libqz_ui/qzDialogAnchor.h"

#include "platform/ui/control_id.h"

#include <QWidget>

namespace libqz {

void qzDialogAnchor::SetDialog(QWidget* dialog, const QRect& client, ControlFinder finder)
{
    dialog_ = dialog;
    // QRect's own right() is left + width - 1, so the exclusive edges are computed from the size.
    client_ = {client.left(), client.top(), client.left() + client.width(), client.top() + client.height()};
    finder_ = std::move(finder);
}

void qzDialogAnchor::Add(int id, uint32_t flags) { entries_.push_back({id, flags, 0, 0, 0, 0, {0, 0, 0, 0}}); }

QWidget* qzDialogAnchor::Find(int id) const
{
    if (finder_) return finder_(id);
    return platform::ui::FindControl(dialog_, id);
}

void qzDialogAnchor::Init()
{
    for (Entry& e : entries_) {
        const QWidget* w = Find(e.id);
        const QRect g = w ? w->geometry() : QRect();
        e.rect = w ? Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()} : Rect{0, 0, 0, 0};
        e.left = e.rect.left;
        e.top = e.rect.top;
        e.rightDistance = client_.right - e.left;
        e.bottomDistance = client_.bottom - e.top;
    }
}

void qzDialogAnchor::Resize(int width, int height)
{
    const int designWidth = client_.right - client_.left;
    const int designHeight = client_.bottom - client_.top;
    for (const Entry& e : entries_) {
        QWidget* w = Find(e.id);
        if (!w) continue;
        Rect r = e.rect;
        if (width > designWidth) {
            // Moving wins when both flags are set. With a client from 0 to 400, a control at 300
            // has a right distance of 100; at width 450 it moves to 350.
            if (e.flags & kMoveRight) {
                const int dx = (width - e.rightDistance) - r.left;
                r.left += dx;
                r.right += dx;
            } else if (e.flags & kStretchRight) {
                r.right += width - client_.right;
            }
        }
        if (height > designHeight) {
            if (e.flags & kMoveBottom) {
                const int dy = (height - e.bottomDistance) - r.top;
                r.top += dy;
                r.bottom += dy;
            } else if (e.flags & kStretchBottom) {
                r.bottom += height - client_.bottom;
            }
        }
        w->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}

}  // namespace libqz
