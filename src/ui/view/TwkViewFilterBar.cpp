/*
 * Turns mouse input, drops and the fixed entries' actions into changes of one item list, and keeps
 * layout, back buffer and filter text in step with it. A change of the active filters runs one
 * chain: edit list_, sort after adding, LayoutItems, Redraw(true), then UpdateFilter. The press
 * flags set by OnLButtonDown decide whether later moves become a drag or a rubber band, and
 * OnLButtonUp completes either. Painting copies the buffer, which is rebuilt when dirty_ is set,
 * and needs both OnInitialUpdate and an OnSize that made the buffer.
 */
#include "ui/view/TwkViewFilterBar.h"

#include "platform/clipboard/formats.h"
#include "libqz_ui/qzDropTarget.h"
#include "libqz_ui/qzUiHelpers.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/base/TwkUtil_ThemeUi.h"
#include "ui/view/TwkViewServer.h"
#include "ui/view/TwkXBarHost.h"

#include <QCursor>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace twk {

namespace {

// RunFixedEntry compares these with the item's name, so they must match the names in the store
// exactly; an entry with another name does nothing when pressed.
constexpr char16_t kNew[] = u"新規";
constexpr char16_t kBrowse[] = u"参照";
constexpr char16_t kSave[] = u"保存";
constexpr char16_t kClear[] = u"クリア";

bool OffersFilterItems(const QMimeData* data)
{
    return data && data->hasFormat(QString::fromLatin1(platform::clipboard::kFilterItemsMimeType));
}

}  // namespace

TwkViewFilterBar::TwkViewFilterBar(QWidget* parent)
    : TwkViewBar(parent), dropTarget_(std::make_unique<libqz::qzMfcDropTarget<TwkViewFilterBar>>())
{
    // Without tracking Qt sends moves only while a button is down, and the hover mark would not
    // follow the cursor.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    dropTarget_->Register(this);
}

// The host is called here, so it must outlive the bar or be set to null before.
TwkViewFilterBar::~TwkViewFilterBar()
{
    dropTarget_->Revoke(this);
    // The view server must not ask a bar that is gone for its text.
    if (host_ && initialised_) {
        if (TwkViewServer* server = host_->GetViewServer()) server->SetFilterTextSource({});
    }
}

const TwkFilterItemServer* TwkViewFilterBar::Store() const
{
    // A store given by SetStore wins over the core's; null when there is neither, and the bar then
    // starts without entries.
    if (store_) return store_;
    return CoreSys() ? &CoreSys()->filters : nullptr;
}

QFont TwkViewFilterBar::ItemFont()
{
    // The substitutes are registered before the font is made, so that the face can resolve to one
    // of them.
    libqz::qzRegisterFontSubstitutions();
    return QFont(QString::fromStdU16String(u"ＭＳ Ｐゴシック"), 9);
}

QString TwkViewFilterBar::FixedItemText()
{
    QString text;
    for (const char16_t* name : {kNew, kBrowse, kSave, kClear}) text += QString::fromUtf16(name);
    return text;
}

void TwkViewFilterBar::OnInitialUpdate()
{
    font_ = ItemFont();
    // A theme set earlier is kept and stays the caller's; only the default one is owned here, with
    // theme_ pointing into ownTheme_.
    if (!theme_) {
        ownTheme_ = std::make_unique<util::TwkStoreLabelTheme>(CoreSys() ? CoreSys()->themes.get() : nullptr);
        theme_ = ownTheme_.get();
    }
    hover_ = -1;
    if (const TwkFilterItemServer* store = Store()) {
        for (const TwkFilterItemServer::Item& item : store->Items())
            if (item->kind == TwkFilterItem::kFixed) list_.AddItem(*item);
    }
    // Only fixed entries were added above and JoinQueries skips those, so on a fresh list the text
    // starts empty.
    filterText_ = list_.JoinQueries();
    if (host_) {
        // The source captures this and reads filterText_ on each call; the destructor replaces it
        // with an empty one.
        if (TwkViewServer* server = host_->GetViewServer()) server->SetFilterTextSource([this] { return GetFilterText(); });
    }
    initialised_ = true;
}

// Places the items from left to right. With a client 200 wide, bounds run from x 6 to 194. Items
// 80, 70 and 60 wide: the first sits at 6, the second at 92, the third would end at 228 and so
// goes to x 6, 20 pixels lower. HitTest, SelectByRect and PaintBuffer use these rectangles, so run
// this after every change of items or size.
void TwkViewFilterBar::LayoutItems()
{
    // The one-pixel image is never shown; it only gives the painter a device on which to measure
    // text in the bar's font.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter dc(&scratch);
    dc.setFont(font_);
    const QRect bounds = client_.adjusted(kBoundsInset, kBoundsInset, -kBoundsInset, -kBoundsInset);
    const int right = bounds.x() + bounds.width();
    int x = bounds.x(), y = bounds.y();
    for (const TwkViewFilterItemList::Item& item : list_.Items()) {
        util::TwkFilterLayout layout;
        util::MeasureFilterItem(*item, bounds, dc, layout);
        item->fits = layout.singleLine;
        const QSize size = layout.rect.size();
        if (x + size.width() > right) {
            item->rect = QRect(QPoint(bounds.x(), y + kWrapStep), size);
            y = item->rect.y() + item->rect.height() + kItemGap;
            x = bounds.x();
        } else {
            item->rect = QRect(QPoint(x, y), size);
            x = item->rect.x() + item->rect.width() + kItemGap;
        }
    }
}

void TwkViewFilterBar::Redraw(bool dirty)
{
    // With true the next OnDraw renders the buffer again; with false it copies the buffer as it
    // stands.
    dirty_ = dirty;
    update();
}

void TwkViewFilterBar::UpdateFilter()
{
    // The text is stored before the event goes out, because the view server's source hands out
    // filterText_ and would otherwise give the old filter.
    filterText_ = list_.JoinQueries();
    if (host_) host_->OnEventReceive(cEventViewUpdateFilter, nullptr);
}

void TwkViewFilterBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return TwkViewBar::mousePressEvent(event);
    OnLButtonDown(platform::ui::MouseKeyState(event->buttons(), event->modifiers()), event->position().toPoint());
}

void TwkViewFilterBar::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(platform::ui::MouseKeyState(event->buttons(), event->modifiers()), event->position().toPoint());
}

void TwkViewFilterBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return TwkViewBar::mouseReleaseEvent(event);
    OnLButtonUp(platform::ui::MouseKeyState(event->buttons(), event->modifiers()), event->position().toPoint());
}

void TwkViewFilterBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // QWidget's default passes a double click on to mousePressEvent, which would run a fixed entry
    // a second time. The release that follows finds pressed_ false and does nothing.
    event->ignore();
}

bool TwkViewFilterBar::OnEraseBkgnd(QPainter&)
{
    return true;
}

void TwkViewFilterBar::OnSize(UINT, int width, int height)
{
    client_ = QRect(0, 0, width, height);
    // The buffer only grows: 300 x 40 followed by a 200 x 60 window gives 300 x 60. An image that
    // could not be made is null, so bufferMade_ stays false, OnDraw skips painting and the next
    // size tries again.
    if (!bufferMade_ || buffer_.width() < width || buffer_.height() < height) {
        buffer_ = QImage(std::max(width, buffer_.width()), std::max(height, buffer_.height()), QImage::Format_RGB32);
        bufferMade_ = !buffer_.isNull();
    }
    LayoutItems();
    Redraw(true);
}

void TwkViewFilterBar::ResetPress()
{
    hover_ = -1;
    pressed_ = ctrlPressed_ = captured_ = band_ = pressOnFilter_ = false;
}

// A press on empty ground clears the selection and prepares a rubber band; a fixed entry acts at
// once, on the press; a user filter is selected and may be dragged.
void TwkViewFilterBar::OnLButtonDown(WPARAM flags, QPoint point)
{
    pressed_ = true;
    pressPoint_ = bandEnd_ = point;
    ctrlPressed_ = (flags & MK_CONTROL) != 0;
    const int hit = list_.HitTest(point);
    hover_ = hit;
    if (hit < 0) {
        list_.SetStateFlags(0, TwkViewFilterItem::kSelected | TwkViewFilterItem::kBanded);
        pressOnFilter_ = false;
    } else if (list_.Items()[hit]->kind == TwkFilterItem::kFixed) {
        const std::u16string name = list_.Items()[hit]->name;
        // The press is forgotten before the entry runs, since the editor may take the release; a
        // press left set would turn the next mouse move into a drag.
        ResetPress();
        RunFixedEntry(name);
        return;
    } else {
        TwkViewFilterItem& item = *list_.Items()[hit];
        // A press on an already selected filter keeps the whole selection, so that several can be
        // dragged together; Ctrl adds to it. OnLButtonUp narrows it to one filter if no drag
        // followed.
        if (!ctrlPressed_ && !item.IsSelected())
            list_.SetStateFlags(0, TwkViewFilterItem::kSelected | TwkViewFilterItem::kBanded);
        item.flags |= TwkViewFilterItem::kSelected;
        pressOnFilter_ = true;
    }
    Redraw(true);
}

void TwkViewFilterBar::RunFixedEntry(const std::u16string& name)
{
    if (name == kNew) {
        if (!host_) return;
        const std::optional<TwkFilterItem> filter = host_->EditFilter(this, {}, false);
        if (!filter) return;
        list_.AddItem(*filter);
        // AddItem appends behind the fixed entries; sorting brings the new filter in front of them
        // before the layout.
        list_.Sort();
        LayoutItems();
        Redraw(true);
        UpdateFilter();
    } else if (name == kBrowse) {
        if (host_) host_->ShowFilterWindow();
    } else if (name == kSave) {
        if (host_ && !filterText_.empty()) host_->EditFilter(this, filterText_, true);
    } else if (name == kClear) {
        // Clearing selects everything and removes the selection. RemoveSelected spares the fixed
        // entries, so their selection flags are taken off again afterwards.
        list_.SetStateFlags(TwkViewFilterItem::kSelected, TwkViewFilterItem::kHovered);
        list_.RemoveSelected();
        list_.SetStateFlags(0, TwkViewFilterItem::kSelected | TwkViewFilterItem::kBanded);
        LayoutItems();
        Redraw(true);
        UpdateFilter();
    }
}

void TwkViewFilterBar::SetHover(int index)
{
    // Most moves stay on the same item; returning here avoids a full buffer rebuild for each of
    // them.
    if (index == hover_) return;
    auto& items = list_.Items();
    // The old index may lie past the end once items have been removed, hence the range check.
    if (hover_ >= 0 && hover_ < static_cast<int>(items.size())) items[hover_]->flags &= ~TwkViewFilterItem::kHovered;
    if (index >= 0 && index < static_cast<int>(items.size())) items[index]->flags |= TwkViewFilterItem::kHovered;
    hover_ = index;
    Redraw(true);
}

void TwkViewFilterBar::OnMouseMove(WPARAM, QPoint point)
{
    if (captured_ && band_) {
        bandEnd_ = point;
        // Marks are set afresh on each move, so an item the shrinking band no longer touches loses
        // its mark.
        pressOnFilter_ = list_.SelectByRect(BandRect(), false);
        Redraw(true);
        return;
    }
    if (captured_) {
        MoveDragImage();
        return;
    }
    SetHover(list_.HitTest(point));
    if (!pressed_) return;
    // A drag or a band starts on the first move after the press.
    captured_ = true;
    if (pressOnFilter_) {
        ShowDragImage();
    } else {
        band_ = true;
        bandEnd_ = point;
    }
}

void TwkViewFilterBar::OnLButtonUp(WPARAM, QPoint point)
{
    if (!pressed_) return;
    pressed_ = false;
    if (captured_) {
        captured_ = false;
        if (band_) {
            band_ = false;
            // The final pass turns band marks into a real selection.
            pressOnFilter_ = list_.SelectByRect(QRect(pressPoint_, QSize(bandEnd_.x() - pressPoint_.x(), bandEnd_.y() - pressPoint_.y())), true);
            Redraw(true);
        } else {
            EndDragImage();
            // Dropping outside the bar removes the dragged filters; a release inside leaves the
            // list and its order as they were.
            if (!client_.contains(point)) {
                hover_ = -1;
                list_.RemoveSelected();
                LayoutItems();
                Redraw(true);
                UpdateFilter();
            }
        }
        return;
    }
    const int hit = list_.HitTest(point);
    if (hit >= 0 && !ctrlPressed_) {
        list_.SetStateFlags(0, TwkViewFilterItem::kSelected | TwkViewFilterItem::kBanded);
        list_.Items()[hit]->flags |= TwkViewFilterItem::kSelected;
        Redraw(true);
    }
}

QRect TwkViewFilterBar::BandRect() const
{
    return QRect(pressPoint_, QSize(bandEnd_.x() - pressPoint_.x(), bandEnd_.y() - pressPoint_.y()));
}

void TwkViewFilterBar::ShowDragImage()
{
    // The reference is to the list's own image, replaced by the next call; the pixmap below takes
    // what it needs at once.
    const QImage& image = list_.CreateDragImage(font_, client_);
    if (image.isNull()) return;
    if (!dragWindow_) {
        // A top-level window, so that the picture can leave the bar. It ignores the mouse and
        // never takes the focus, and is kept hidden for the next drag.
        dragWindow_ = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        dragWindow_->setAttribute(Qt::WA_TransparentForMouseEvents);
        dragWindow_->setAttribute(Qt::WA_TranslucentBackground);
        dragWindow_->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    dragWindow_->setPixmap(QPixmap::fromImage(image));
    dragWindow_->resize(image.size());
    MoveDragImage();
    dragWindow_->show();
}

void TwkViewFilterBar::MoveDragImage()
{
    if (dragWindow_) dragWindow_->move(QCursor::pos());
}

void TwkViewFilterBar::EndDragImage()
{
    if (dragWindow_) dragWindow_->hide();
}

void TwkViewFilterBar::PaintBuffer()
{
    const util::TwkLabelColors background = theme_ ? theme_->Resolve(u"window.view.filter") : util::TwkLabelColors{};
    QPainter dc(&buffer_);
    // Fills the whole buffer, which may be larger than the client area.
    dc.fillRect(buffer_.rect(), util::ToQColor(background.back));
    dc.setFont(font_);
    if (!theme_) return;
    for (const TwkViewFilterItemList::Item& item : list_.Items()) {
        util::TwkFilterLayout layout;
        layout.rect = item->rect;
        layout.singleLine = item->fits;
        layout.state = item->flags;
        util::DrawFilterItem(*item, layout, dc, *theme_);
    }
}

void TwkViewFilterBar::OnDraw(QPainter& dc)
{
    if (!initialised_ || !bufferMade_) return;
    if (dirty_) {
        PaintBuffer();
        dirty_ = false;
    }
    dc.drawImage(QPoint(0, 0), buffer_, client_);
    // The band is drawn over the copied buffer and never into it, so an old band leaves no trace
    // when it moves.
    if (band_ && theme_) {
        const util::TwkLabelColors colors = theme_->Resolve(u"selection.view.filter");
        const QRect r = BandRect().normalized();
        QColor fill = util::ToQColor(colors.back);
        fill.setAlpha(kBandAlpha);
        dc.fillRect(r, fill);
        dc.setPen(util::ToQColor(colors.frame));
        dc.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's right and bottom; the
        // adjustment keeps it on the filled area.
        dc.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

bool TwkViewFilterBar::OnDragEnter(QDragEnterEvent* event)
{
    if (!OffersFilterItems(event->mimeData())) return false;
    // Always a copy: the bar adds its own copies, and the source keeps its filters.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

bool TwkViewFilterBar::OnDragMove(QDragMoveEvent* event)
{
    if (!OffersFilterItems(event->mimeData())) return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

bool TwkViewFilterBar::OnDragLeave(QDragLeaveEvent*) { return false; }

bool TwkViewFilterBar::OnDrop(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!OffersFilterItems(data)) return false;
    const std::optional<std::vector<int32_t>> ids =
        TwkViewFilterItemList::ReadDragData(data->data(QString::fromLatin1(platform::clipboard::kFilterItemsMimeType)));
    if (!ids) {
        event->ignore();  // a block shorter than its count says is refused as a whole
        return true;
    }
    for (int32_t id : *ids) {
        // Checked per id as the list grows, so a block with 5, 5, 9 adds filter 5 once. Ids the
        // store does not know are skipped.
        if (list_.Contains(id)) continue;
        if (const TwkFilterItem* filter = list_.FindItem(id)) list_.AddItem(*filter);
    }
    list_.Sort();
    LayoutItems();
    Redraw(true);
    UpdateFilter();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

}  // namespace twk
