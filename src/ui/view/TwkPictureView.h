#pragma once
// The base of the picture views (the thumbnail grid and the cards): a scrolling view over the tab's
// shown list that owns no items. Each position is drawn from the item the view server has there at
// the moment it is drawn, into a back buffer as large as the largest client area yet (it never
// shrinks), which a paint copies to the window. The shown list lies in a grid of `columns` cells
// of one size, position p at column p mod columns and row p / columns (the cards: one column of
// client-wide cards).
//
// redrawAll is the buffer's one dirty flag: a change of layout, list or theme sets it and the next
// paint draws every visible cell. A scroll moves what the buffer holds and draws only the band it
// uncovered; an item's update draws its one cell into the buffer at once and only that cell's place
// is painted. Selection and focus live in the items
// ("Private.Select", "Private.Focus"); focusIndex mirrors the focused item's position.
//
// Invariants: columns >= 1; nothing is drawn before the initial update; view events are handled on
// the user-interface thread only (those raised on the server's threads are ignored).

#include <QFont>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "libqz/qzSignal.h"
#include "platform/ui/scroll_view.h"
#include "ui/view/TwkDocumentView.h"
#include "ui/view/TwkViewHelper.h"

namespace twk {

class TwkViewServer;
class TwkXItem;

class TwkPictureView : public platform::ui::ScrollView, public TwkDocumentView {
public:
    explicit TwkPictureView(QWidget* parent = nullptr);
    ~TwkPictureView() override;

    TwkViewServer* GetServer() const;
    TwkViewHelper& Helper() { return helper_; }

    // The view-server events 607-613 (and 32823, as 610).
    void OnViewEvent(uint32_t code, void* data);

    // ---- The grid
    // The position whose cell holds the client point (margins count as the cell's), or -1.
    int HitTest(const QPoint& point) const;
    // True when the position's row starts above the client's bottom, from the first visible row
    // (one partly scrolled out at the top counts).
    bool IsItemVisible(int position) const;
    // Scrolls the position's row to the top unless it is visible; the whole view is drawn again.
    void EnsureVisible(int position);
    // Draws the one cell into the back buffer at its place and paints that place (the rest of the
    // buffer stays as drawn).
    void DrawItemAt(int position);
    // The cell's top-left corner in the back buffer (the scroll position taken off).
    QPoint CellOrigin(int position) const;
    int FirstVisiblePosition() const;
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    QSize CellSize() const { return cell_; }
    QRect ContentRect() const { return contentRect_; }

    // ---- State
    int FocusIndex() const { return focusIndex_; }
    int HoverIndex() const { return hoverIndex_; }
    // The focused and the hovered position (-1: none); the view is drawn again with them.
    void SetFocusIndex(int position);
    void SetHoverIndex(int position);
    int Zoom() const { return zoom_; }
    bool IsInitialised() const { return initialised_; }
    bool RedrawPending() const { return redrawAll_; }
    // The back buffer as last drawn (its client-sized top-left part is what the window shows).
    const QImage& BackBuffer() const { return backBuffer_; }

    // Called with each position as its cell is drawn, in drawing order (tests watch the drawing).
    std::function<void(int position)> cellDrawn;

    void OnDraw(QPainter& painter) override;

protected:
    // The background and every cell that reaches into DrawArea() (the whole client for redrawAll,
    // else the band a scroll uncovered; the painter is clipped to it); and one cell at (x, y).
    virtual void DrawItems(QPainter& painter) = 0;
    virtual void DrawItem(QPainter& painter, int position, int x, int y) = 0;
    // The cell geometry from the settings; the grid's shape from the item count and the client.
    virtual void Layout() = 0;
    virtual void UpdateScrollSizes() = 0;

    // The common start: the helper linked to the tab, the server's events connected.
    void ConnectTab();
    // Sets the grid's shape and the total scroll size from it.
    void ApplyShape(int columns, int rows, const QRect& content, QSize total);
    // The item at the position, or null.
    libqz::qzRefPtr<TwkXItem> ItemAt(int position) const;
    // The position of a shown item id, or -1 when it is not shown. The ids' positions are kept in
    // a table made from the server's list when first needed and made again when the list is found
    // changed, so finding an item's cell does not walk the shown list.
    int PositionOfId(uint32_t id);
    // Redraw everything on the next paint and have it painted.
    void RedrawAll();
    // The part of the client DrawItems draws, and the first position whose row reaches into it.
    QRect DrawArea() const { return drawArea_; }
    int FirstPositionIn(const QRect& area) const;
    int ClientHeight() const { return client_.height(); }
    int ClientWidth() const { return client_.width(); }
    QRect ClientRect() const { return QRect(QPoint(0, 0), client_); }
    int ScrollTop() const;
    void NoteDrawn(int position) const
    {
        if (cellDrawn) cellDrawn(position);
    }
    // The external program of the record identity for the selected items; true when one matched.
    bool RunExternalProgram(uintptr_t identity);

    void OnSize(UINT type, int cx, int cy) override;
    bool OnEraseBkgnd(QPainter& painter) override;
    void scrollContentsBy(int dx, int dy) override;

    TwkViewHelper helper_;
    bool initialised_ = false;
    bool redrawAll_ = false;
    QImage backBuffer_;
    QSize client_;
    int columns_ = 1;
    int rows_ = 0;
    QSize cell_{1, 1};
    QRect contentRect_;
    int focusIndex_ = -1;
    int anchorIndex_ = -1;
    int pressIndex_ = -1;
    int hoverIndex_ = -1;
    int zoom_ = 10;
    int thumbSide_ = 120;

private:
    void DisconnectServer();
    // Draws the area of the client into the buffer (DrawItems clipped to it).
    void DrawArea(const QRect& area);
    // Moves the buffer's client rows down by dy pixels (up for a negative dy).
    void ShiftBuffer(int dy);

    libqz::qzSignal::Handle serverConnection_ = nullptr;
    TwkViewServer* connectedServer_ = nullptr;
    int drawnScrollTop_ = 0;  // the scroll position the buffer was drawn at
    QRect drawArea_;
    std::unordered_map<uint32_t, uint32_t> positions_;
    bool positionsKnown_ = false;
};

}  // namespace twk
