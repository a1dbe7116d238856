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
#include "ui/view/TwkSearchState.h"
#include "ui/view/TwkViewHelper.h"

namespace twk {

class TwkViewServer;
class TwkXCmdBarHost;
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

    // ---- Mouse (TwkPictureView_Input.cpp). Qt's events call these with the MK_* state of the
    // buttons and modifiers and the client point.
    //
    // A left press on an item that is already selected keeps a multiple selection (for a drag)
    // until the release, which collapses it to the pressed item when no drag began and neither
    // Shift nor Ctrl was held. A press on empty space clears the selection and the anchor; the grid
    // also drops its focus and hover, the cards keep theirs.
    void OnLButtonDown(WPARAM flags, const QPoint& point);
    void OnLButtonUp(WPARAM flags, const QPoint& point);
    // On empty space the tab goes to the parent folder; on an item the selection is executed.
    void OnLButtonDblClk(WPARAM flags, const QPoint& point);
    void OnRButtonDown(WPARAM flags, const QPoint& point);
    void OnRButtonUp(WPARAM flags, const QPoint& point);
    // The first move of a press starts the drag of the selection (a press off the items none); a
    // move with no button held changes the hovered position.
    void OnMouseMove(WPARAM flags, const QPoint& point);
    // One notch (120) scrolls one cell (grid) or card height, up for a positive delta.
    void OnMouseWheel(WPARAM flags, int delta, const QPoint& point);
    // Taking or losing the focus drops a partly typed key sequence.
    void OnSetFocus();
    void OnKillFocus();
    // One drag-scroll step for the point at millisecond tick now: DROPEFFECT_SCROLL when it
    // scrolled a line, else 0 (at most one line per 100 ms within 32 pixels of the top or bottom).
    DWORD OnDragScroll(const QPoint& point, uint32_t now);
    // The helper's events 901-906, answered by writing the helper's fields.
    void OnHelperEvent(uint32_t code, void* data);
    int AnchorIndex() const { return anchorIndex_; }
    int PressIndex() const { return pressIndex_; }
    // The pressed buttons and modifiers as the last press recorded them (all clear after a release
    // or a drag).
    struct MouseFlags {
        bool left = false, right = false, middle = false, shift = false, ctrl = false;
    };
    MouseFlags PressFlags() const { return flags_; }

    // ---- Commands, search, mask and zoom (TwkPictureView_Commands.cpp)

    // The names this view binds in its tab's command map, in binding order (the cards have no
    // "left", "right", "selection-left" and "selection-right").
    std::vector<std::u16string> CommandNames() const;
    // Binds every name to this view; UnregisterCommands erases exactly the names it bound.
    void RegisterCommands();
    void UnregisterCommands();
    // The command bars this view opens (null: the main frame's).
    void SetCmdBarHost(TwkXCmdBarHost* host) { cmdBarHost_ = host; }
    TwkXCmdBarHost* CmdBars() const;
    // An event of the command bar this view opened.
    void OnCmdBarEvent(uint32_t code);
    // The next shown item after the last match (the quick search) or from it (the incremental
    // one) whose search target's text matches; it takes the focus and its row is scrolled to the
    // top. A miss tells the search bar and makes the next search start at the first position.
    void SearchNext();
    // Selects exactly the shown items whose stored name matches the input bar's wildcard mask.
    void SelectByMask();
    // The zoom (1 to 20); the layout follows.
    void SetZoom(int zoom);
    const TwkSearchState& Search() const { return search_; }
    static constexpr int kZoomMin = 1;
    static constexpr int kZoomMax = 20;

    void OnTimer(uintptr_t id) override;
    // Every key stroke goes to the helper's key handling first; what it consumes goes no further.
    bool PreTranslateKey(const platform::KeyMessage& key) override;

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
    // The program's messages both kinds answer alike (32790, 32791); false for others.
    bool OnCommonMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // The hovered position changed from `previous`: the grid draws itself again, the cards draw
    // the two cards alone.
    virtual void OnHoverChanged(int previous);
    // The grid (columns of cells, with left and right moves) or the cards (one column).
    bool grid_ = false;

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
    friend struct TwkPictureViewCommands;
    void DisconnectServer();
    int ItemCount() const;
    // Selection and focus moves.
    void ClearSelectionCount();
    void MoveFocusTo(int position);
    // The focus after a move (up, down, left, right, first, last as the commands name them).
    int FocusAfter(int move) const;
    void PageMove(bool down);
    void SelectionMove(bool down);
    void SelectFocused(int how);  // 1 select, 0 unselect, -1 toggle
    void SelectAllItems(bool select);
    void StartDragOfSelection(bool right);
    void OpenCmdBar(int kind);
    void DisconnectCmdBar();
    // The focus moves to the search match and its row or card to the top.
    void FocusMatch(int position);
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
    libqz::qzSignal::Handle helperConnection_ = nullptr;
    MouseFlags flags_;
    QPoint pressPoint_;
    bool dragStarted_ = false;
    TwkSearchState search_;
    TwkXCmdBarHost* cmdBarHost_ = nullptr;
    TwkXCmdBarHost* cmdBarConnected_ = nullptr;  // the bars this view's receiver is connected to
    TwkViewServer* commandServer_ = nullptr;     // the server whose map holds this view's commands
    std::vector<std::u16string> registered_;
};

}  // namespace twk
