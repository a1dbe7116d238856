/*
 * Shows the tab's list through a back buffer that is brought up to date as little as possible.
 * View events and state changes either draw a single cell into the buffer at once or set
 * redrawAll_ and leave the work to the next paint. OnDraw settles what is pending, a scroll or a
 * whole redraw, and then copies the buffer to the window. Positions, cells and client points are
 * converted into each other from columns_, cell_ and the scroll position, so the layout has to be
 * current before any of them is asked. ConnectTab has to run before events arrive, and the
 * destructor ends both connections.
 */
#include "ui/view/TwkPictureView.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkEventLock.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/tab/CTwkDoc.h"
#include "core/tasks/TwkJobBase.h"
#include "core/tasks/TwkTaskManager.h"
#include "ui/view/TwkThumbCache.h"
#include "ui/view/TwkViewServer.h"

namespace twk {

namespace {

// Also false when there is no application object, so events are then dropped as if they came from
// another thread.
bool OnUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

TwkPictureView::TwkPictureView(QWidget* parent) : ScrollView(parent)
{
    // The paint covers the whole client from the back buffer: nothing is erased first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Hover follows the pointer with no button held; drops go to the helper.
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    SetScrollSizes(platform::ui::MM_TEXT, QSize(100, 100));
}

// The server's and the helper's callbacks capture this, so both connections must end while the
// members they use still exist.
TwkPictureView::~TwkPictureView()
{
    // A bar still shown and the tab's command map must not reach this view any more.
    DisconnectCmdBar();
    UnregisterCommands();
    DestroyWindow();
    DisconnectServer();
    if (helperConnection_) {
        TwkEventLockGuard lock;
        helper_.signal.Disconnect(helperConnection_);
    }
}

TwkViewServer* TwkPictureView::GetServer() const { return document_ ? document_->GetViewServer() : nullptr; }

// Goes through the server remembered at connect time rather than GetServer(), because the handle
// belongs to that server even if the document has changed since. Clearing both fields makes a
// second call do nothing.
void TwkPictureView::DisconnectServer()
{
    if (!connectedServer_ || !serverConnection_) return;
    // Under the event lock: no raise is in flight once it is held, also from the server's threads.
    TwkEventLockGuard lock;
    connectedServer_->Disconnect(serverConnection_);
    serverConnection_ = nullptr;
    connectedServer_ = nullptr;
}

// May be called again: the helper's links are written anew, while the handle checks prevent a
// second connection, which would deliver each event twice.
void TwkPictureView::ConnectTab()
{
    TwkViewServer* server = GetServer();
    helper_.document = document_;
    helper_.view = this;
    helper_.viewServer = server;
    if (!helperConnection_)
        helperConnection_ = helper_.signal.Connect([this](uint32_t code, void* data) { OnHelperEvent(code, data); });
    SetScrollSizes(platform::ui::MM_TEXT, QSize(100, 100));
    if (server && !serverConnection_) {
        serverConnection_ = server->Connect([this](uint32_t code, void* data) { OnViewEvent(code, data); });
        connectedServer_ = server;
    }
}

libqz::qzRefPtr<TwkXItem> TwkPictureView::ItemAt(int position) const
{
    TwkViewServer* server = GetServer();
    if (!server || position < 0) return nullptr;
    return libqz::qzAdopt(server->GetItem(static_cast<uint32_t>(position)));
}

// Tries at most twice: once with the table at hand, once with a new one. If the table puts id 7 at
// 3 but the server has id 12 there, the table is dropped, rebuilt and asked again. An id missing
// from a table of the right length gives -1 with no rebuild, so events that add or remove items
// must clear positionsKnown_.
int TwkPictureView::PositionOfId(uint32_t id)
{
    TwkViewServer* server = GetServer();
    if (!server) return -1;
    // A table made from a list of another length is stale (items came or went without an event yet).
    if (!positionsKnown_ || positions_.size() != server->GetItemCount()) positionsKnown_ = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!positionsKnown_) {
            std::vector<uint32_t> ids;
            server->GetItemIds(ids);
            positions_.clear();
            positions_.reserve(ids.size());
            // emplace keeps the first entry, so an id listed twice is found at its first position.
            for (uint32_t p = 0; p < ids.size(); ++p) positions_.emplace(ids[p], p);
            positionsKnown_ = true;
        }
        const auto found = positions_.find(id);
        if (found == positions_.end()) return -1;
        // A list that shrank can make the lookup throw; that counts as a stale table and leads to
        // the rebuild below.
        try {
            // The list may have been reordered since the table was made: the position is checked.
            if (server->GetItemId(found->second) == id) return static_cast<int>(found->second);
        } catch (const std::runtime_error&) {
        }
        positionsKnown_ = false;
    }
    return -1;
}

int TwkPictureView::ScrollTop() const { return GetScrollPosition().y(); }

void TwkPictureView::ApplyShape(int columns, int rows, const QRect& content, QSize total)
{
    // At least one column, because CellOrigin divides by this value.
    columns_ = std::max(1, columns);
    rows_ = std::max(0, rows);
    contentRect_ = content;
    SetScrollSizes(platform::ui::MM_TEXT, total);
}

// ---- Geometry

int TwkPictureView::FirstVisiblePosition() const
{
    // The scrolled distance is cut down to whole rows: with cells 170 high, 4 columns and a scroll
    // of 400, row 2 is the first, so the answer is 8.
    const int cellHeight = std::max(1, cell_.height());
    return columns_ * (ScrollTop() / cellHeight);
}

// The area is in client pixels, so the scroll is added before dividing: a band at y 300 under a
// scroll of 400 starts in row 700 / 170 = 4, which is position 16 with 4 columns.
int TwkPictureView::FirstPositionIn(const QRect& area) const
{
    const int cellHeight = std::max(1, cell_.height());
    return columns_ * ((ScrollTop() + std::max(0, area.y())) / cellHeight);
}

QPoint TwkPictureView::CellOrigin(int position) const
{
    // A row partly scrolled out gets a negative y: position 9 in 4 columns of 170 pixel cells lies
    // in row 2, at (170, 340 - 400) = (170, -60).
    return QPoint((position % columns_) * cell_.width(), (position / columns_) * cell_.height() - ScrollTop());
}

// The space right of the last column must be refused explicitly; without the column check it would
// hit the first cell of the next row. The places after the last item in a partly filled row fail
// the count check instead.
int TwkPictureView::HitTest(const QPoint& point) const
{
    TwkViewServer* server = GetServer();
    if (!server || point.x() < 0 || point.y() < 0 || point.y() >= ClientHeight()) return -1;
    const int column = point.x() / std::max(1, cell_.width());
    if (column >= columns_) return -1;
    const int row = (point.y() + ScrollTop()) / std::max(1, cell_.height());
    const int position = row * columns_ + column;
    return position < static_cast<int>(server->GetItemCount()) ? position : -1;
}

bool TwkPictureView::IsItemVisible(int position) const
{
    if (position < FirstVisiblePosition()) return false;
    return CellOrigin(position).y() < ClientHeight();
}

void TwkPictureView::EnsureVisible(int position)
{
    if (position >= 0 && !IsItemVisible(position))
        ScrollToPosition(QPoint(0, (position / columns_) * cell_.height()));
    RedrawAll();
}

// Changes only the view's copy of the position and has it redrawn; the focus state stored in the
// items is not touched here.
void TwkPictureView::SetFocusIndex(int position)
{
    focusIndex_ = std::max(-1, position);
    RedrawAll();
}

void TwkPictureView::SetHoverIndex(int position)
{
    hoverIndex_ = std::max(-1, position);
    RedrawAll();
}

// Draws nothing itself. Qt merges repeated update() calls, so several state changes in a row cost
// one full redraw.
void TwkPictureView::RedrawAll()
{
    redrawAll_ = true;
    viewport()->update();
}

// ---- Drawing

void TwkPictureView::DrawItemAt(int position)
{
    if (!initialised_ || backBuffer_.isNull() || position < 0) return;
    const QPoint at = CellOrigin(position);
    // A whole redraw is due anyway: it draws this cell too.
    if (redrawAll_) {
        viewport()->update(QRect(at, cell_));
        return;
    }
    {
        // Where the cell lies in the buffer as drawn (a scroll not painted yet moves it later).
        const QPoint drawn = at + QPoint(0, ScrollTop() - drawnScrollTop_);
        // If the buffer was drawn at scroll 400 and the view is now at 430, a cell due at y 100 is
        // drawn at 130. The next OnDraw moves the buffer up by 30 and brings it to 100.
        QPainter painter(&backBuffer_);
        painter.setClipRect(ClientRect());
        DrawItem(painter, position, drawn.x(), drawn.y());
    }
    viewport()->update(QRect(at, cell_));
}

// drawArea_ tells DrawItems which rows to visit, while the clip keeps cells that stick out of the
// area from painting over their neighbours. The inner block ends the painter before the buffer is
// used for anything else.
void TwkPictureView::DrawArea(const QRect& area)
{
    drawArea_ = area;
    {
        QPainter buffer(&backBuffer_);
        buffer.setClipRect(area);
        DrawItems(buffer);
    }
    drawArea_ = ClientRect();
}

void TwkPictureView::ShiftBuffer(int dy)
{
    const int height = std::min(client_.height(), backBuffer_.height());
    const int rows = height - std::abs(dy);
    if (rows <= 0 || dy == 0) return;
    const qsizetype line = backBuffer_.bytesPerLine();
    uchar* bits = backBuffer_.bits();
    if (dy > 0)
        std::memmove(bits + dy * line, bits, static_cast<size_t>(rows * line));
    else
        std::memmove(bits, bits - dy * line, static_cast<size_t>(rows * line));
}

void TwkPictureView::OnDraw(QPainter& painter)
{
    if (!initialised_ || backBuffer_.isNull()) return;
    const QPoint scroll = GetScrollPosition();
    const int height = ClientHeight();
    // Skipped when a full redraw is due, since shifting pixels that are about to be replaced would
    // be wasted work.
    if (!redrawAll_ && drawnScrollTop_ != scroll.y()) {
        // What stays on the screen moves with the scroll; only the uncovered band is drawn.
        const int dy = drawnScrollTop_ - scroll.y();
        drawnScrollTop_ = scroll.y();
        if (std::abs(dy) < height) {
            ShiftBuffer(dy);
            // Scrolling down from 400 to 430 gives dy -30: in a client 500 high the band is 30
            // pixels high and starts at y 470. Scrolling up uncovers the band at the top.
            DrawArea(dy > 0 ? QRect(0, 0, ClientWidth(), dy) : QRect(0, height + dy, ClientWidth(), -dy));
        } else {
            // A jump of a client height or more leaves nothing on the screen to reuse.
            redrawAll_ = true;
        }
    }
    if (redrawAll_) {
        drawnScrollTop_ = scroll.y();
        DrawArea(ClientRect());
        redrawAll_ = false;
    }
    // The painter is moved by the scroll position: the buffer's corner lands on the client's.
    painter.drawImage(scroll, backBuffer_, QRect(QPoint(0, 0), client_));
}

bool TwkPictureView::OnEraseBkgnd(QPainter&) { return true; }

void TwkPictureView::scrollContentsBy(int dx, int dy)
{
    // The next paint moves the buffer by the scroll (OnDraw).
    ScrollView::scrollContentsBy(dx, dy);
}

// Each direction of the buffer grows on its own: 800 x 600 resized to 1000 x 500 becomes 1000 x
// 600. Before the initial update only the client size and the buffer are recorded. After it,
// Layout goes first because the scroll sizes are worked out from the cell it sets.
void TwkPictureView::OnSize(UINT, int cx, int cy)
{
    client_ = QSize(std::max(0, cx), std::max(0, cy));
    // Made again only when too small: a view that shrinks keeps its buffer.
    if (backBuffer_.isNull() || backBuffer_.width() < cx || backBuffer_.height() < cy)
        backBuffer_ = QImage(std::max({1, cx, backBuffer_.width()}), std::max({1, cy, backBuffer_.height()}), QImage::Format_RGB32);
    redrawAll_ = true;
    if (!initialised_) return;
    Layout();
    UpdateScrollSizes();
    RedrawAll();
}

// ---- Events

void TwkPictureView::OnViewEvent(uint32_t code, void* data)
{
    if (!OnUiThread()) return;
    // The pointer carries the item's id as its value and must not be dereferenced.
    const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
    switch (code) {
    case cEventViewCreateItem:
    case cEventViewDeleteItem:
    case cEventViewUpdateFolder:
        // The list itself changed, so positions, scroll sizes and every cell after the change may
        // be off.
        positionsKnown_ = false;
        UpdateScrollSizes();
        RedrawAll();
        break;
    case cEventViewRenameItem:
    case cEventViewUpdateItem:
    case cMsgDocQueryInfo: {
        // An item outside the client needs no work: its cell is drawn from the server's current
        // item when it scrolls into view.
        const int position = PositionOfId(id);
        if (position >= 0 && IsItemVisible(position)) DrawItemAt(position);
        break;
    }
    case cEventViewUpdateItems:
        RedrawAll();
        break;
    case cEventViewClearItems:
        if (TwkTaskManager* tasks = CoreTaskManager()) {
            // The jobs this view asked for, then those of its helper.
            for (const void* tag : {static_cast<const void*>(this), static_cast<const void*>(&helper_)})
                tasks->RemoveJob([tag](TwkXJob* job) { return job && job->GetTag() == tag; });
        }
        hoverIndex_ = -1;
        positions_.clear();
        positionsKnown_ = false;
        // The pictures belong to the folder that goes.
        helper_.ThumbCache().Clear();
        // Set before the scroll sizes shrink, so that a paint caused by the change redraws
        // everything instead of shifting pictures of the old list.
        redrawAll_ = true;
        SetScrollSizes(platform::ui::MM_TEXT, QSize(100, 100));
        viewport()->update();
        break;
    default:
        break;
    }
}

// result is set to 0 even when the message is not handled, so a caller must fill it in after a
// false return.
bool TwkPictureView::OnCommonMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message) {
    case TwkMsgNotifyFocus:
        helper_.NotifyFocusChanged();
        return true;
    case TwkMsgGetFocusItem:
        // lParam holds the address of the sender's pointer; with a null address the message still
        // counts as handled.
        if (auto** out = reinterpret_cast<TwkXItem**>(lParam)) *out = helper_.GetFocusItem();
        return true;
    default:
        return false;
    }
}

void TwkPictureView::OnTimer(uintptr_t id) { helper_.OnTimer(id); }

bool TwkPictureView::PreTranslateKey(const platform::KeyMessage& key)
{
    return key.message != 0 && helper_.HandleKeyboardMsg(key.message, key.vk, key.modifiers);
}

// The position is the program's place in the helper's list, not an item's. True means only that
// the identity matched a program: an empty selection or a failed start does not change it.
bool TwkPictureView::RunExternalProgram(uintptr_t identity)
{
    const int position = TwkViewHelper::FindExternalProgram(identity);
    if (position < 0) return false;
    std::vector<uint32_t> ids;
    helper_.GetSelectedIds(ids);
    helper_.RunExternalProgram(ids, static_cast<size_t>(position));
    return true;
}

}  // namespace twk
