/*
 * Shows the saved filters as boxes under category headings and turns the mouse into a selection, a
 * rubber band or a drag. LoadItems fills the list from the store, BuildSections derives the
 * headings, Layout writes the rectangles of sections and items, and UpdateScrollBar fits the
 * offset to the new height; each step reads what the one before it wrote, so the order matters.
 * Hit tests, painting and the band share those rectangles: scroll_ is added to mouse points and
 * taken off again when drawing. Changes set dirty_, and the next paint renders the buffer, copies
 * it and lays the band on top.
 */
#include "ui/filter/TwkSelectFilterWnd.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "libqz_ui/qzUiHelpers.h"
#include "platform/clipboard/formats.h"
#include "platform/ui/ui_seam.h"
#include "ui/base/TwkUtil_FontUi.h"
#include "ui/base/TwkUtil_ThemeUi.h"

#include <QAbstractSlider>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace twk {

namespace {

constexpr uint32_t kHovered = TwkViewFilterItem::kHovered;
constexpr uint32_t kSelected = TwkViewFilterItem::kSelected;
constexpr uint32_t kBanded = TwkViewFilterItem::kBanded;

// Without a core, or when the font store has no item of that name, the default QFont is used, so
// the palette can be built on its own.
QFont FontOf(std::u16string_view name)
{
    const TwkSys* sys = CoreSys();
    const TwkFontItem* item = sys ? sys->fonts.GetFont(name) : nullptr;
    return item ? util::FontItemToQFont(*item) : QFont();
}

}  // namespace

TwkSelectFilterWnd::TwkSelectFilterWnd(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // Hovering needs move events while no button is held; Qt sends them only with tracking on.
    viewport()->setMouseTracking(true);
    // Qt does not erase the viewport before a paint, as the buffer covers the whole client area.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    CreateFonts();
    LoadItems();
    // Layout() returns at once while this is false. The fonts must be there by now, as the header
    // height and the measured boxes come from them.
    created_ = true;
    ResolveColors(u"window.view.filter");
    client_ = QRect(QPoint(0, 0), viewport()->size());
    Layout();
    UpdateScrollBar();
}

TwkSelectFilterWnd::~TwkSelectFilterWnd() { DestroyWindow(); }

// Only the pointer changes here and in the list: the items already loaded stay until LoadItems
// runs again. The store is not owned.
void TwkSelectFilterWnd::SetStore(const TwkFilterItemServer* store)
{
    store_ = store;
    list_.SetStore(store);
}

// A null theme leads back to the fallback in Theme(). Nothing is laid out again, since only
// colours change.
void TwkSelectFilterWnd::SetTheme(const util::TwkXLabelTheme* theme)
{
    theme_ = theme;
    ResolveColors(u"window.view.filter");
    Repaint();
}

const TwkFilterItemServer* TwkSelectFilterWnd::Store() const
{
    if (store_) return store_;
    return CoreSys() ? &CoreSys()->filters : nullptr;
}

// The fallback is built at the first call that needs it and kept, hence the const_cast in a const
// method. It takes the core's theme store as it is at that moment, or null without a core.
const util::TwkXLabelTheme& TwkSelectFilterWnd::Theme() const
{
    if (theme_) return *theme_;
    if (!ownTheme_) {
        auto* self = const_cast<TwkSelectFilterWnd*>(this);
        self->ownTheme_ = std::make_unique<util::TwkStoreLabelTheme>(CoreSys() ? CoreSys()->themes.get() : nullptr);
    }
    return *ownTheme_;
}

void TwkSelectFilterWnd::CreateFonts()
{
    headerFont_ = FontOf(u"window.filter");
    itemFont_ = FontOf(u"item.window.filter");
    const int line = util::GetFontLineHeight(headerFont_);
    // The header is 4 pixels higher than the text line, and 12 for a line under 8: a line of 15
    // gives 19, a line of 7 gives 12. One header is also the scroll bar's single step.
    headerHeight_ = line < 8 ? 12 : line + 4;
    verticalScrollBar()->setSingleStep(headerHeight_);
}

void TwkSelectFilterWnd::ResolveColors(std::u16string_view key) { colors_ = Theme().Resolve(key); }

// Works on the items already in the list and does not read the store; LoadItems does that. Before
// the constructor is done only the sections are rebuilt.
void TwkSelectFilterWnd::Refresh()
{
    BuildSections();
    if (!created_) return;
    Layout();
    UpdateScrollBar();
    Repaint();
}

void TwkSelectFilterWnd::BuildSections()
{
    sections_.clear();
    // In the order in which the categories first appear among the items.
    for (const TwkViewFilterItemList::Item& item : list_.Items()) {
        // Items of one category need not stand together in the list: the categories A, B, A give
        // the two sections A and B.
        const bool present = std::any_of(sections_.begin(), sections_.end(),
                                         [&](const Section& s) { return s.name == item->category; });
        if (!present) sections_.push_back({item->category, QRect(), false});
    }
}

void TwkSelectFilterWnd::LoadItems()
{
    // A list with its own numbering is not taken from the store, so it is left as it is, and so
    // are its sections and their open state.
    if (list_.OwnNumbering()) return;
    list_.Clear();
    sections_.clear();
    // Without a store the palette ends up empty. Filters of the fixed kind are left out of the
    // list.
    if (const TwkFilterItemServer* store = Store())
        for (const TwkFilterItemServer::Item& filter : store->Items())
            if (filter->kind != TwkFilterItem::kFixed) list_.AddItem(*filter);
    BuildSections();
}

// Stacks the sections from the top and fills the rows of each open one from the left. Width 200
// and header 16 put the first section at y 6, its rows between x 18 and 182 from y 28 on. Boxes
// 80, 70 and 60 wide and 20 high land at x 18 and 104 (70 is less than the 78 left), then at x 18,
// y 54. The section ends at 54 + 20 + 12 = 86, where the next begins; a closed one takes just its
// 16.
int TwkSelectFilterWnd::LayoutContent(std::vector<Section>& sections, TwkViewFilterItemList& list, int clientWidth,
                                      int headerHeight, const Measure& measure)
{
    const int areaLeft = kMargin;
    const int areaWidth = clientWidth - 2 * kMargin;
    // All rectangles are emptied first, so an item in a closed section keeps no position from the
    // time when it was open.
    for (const TwkViewFilterItemList::Item& item : list.Items()) item->rect = QRect();
    int y = kMargin;
    for (Section& section : sections) {
        int bottom = y + headerHeight;
        if (section.expanded) {
            const int left = areaLeft + kItemInset;
            const int right = areaLeft + areaWidth - kItemInset;
            int x = left;
            int rowY = y + headerHeight + kGap;
            int rowHeight = 0;
            for (const TwkViewFilterItemList::Item& item : list.Items()) {
                if (item->category != section.name) continue;
                const util::TwkFilterLayout m = measure(*item, QRect(left, rowY, right - left, 0));
                const int w = m.rect.width(), h = m.rect.height();
                item->fits = m.singleLine;
                if (m.singleLine) {
                    // Only an item smaller than the room left joins the row.
                    if (!(w < right - x)) {
                        x = left;
                        rowY += rowHeight + kGap;
                        rowHeight = h;
                    }
                    item->rect = QRect(x, rowY, w, h);
                    x += w + kGap;
                    rowHeight = std::max(rowHeight, h);
                } else {
                    // A multi-line item starts directly below a row, without the gap.
                    if (x != left) rowY += rowHeight;
                    item->rect = QRect(left, rowY, w, h);
                    rowY += h + kGap;
                    x = left;
                    // The gap is already in rowY, so the next item starts here as in a fresh row.
                    // If the section ends here, 6 + 12 = 18 pixels stay free below the item.
                    rowHeight = 0;
                }
            }
            bottom = rowY + rowHeight + kSectionTail;
        }
        section.rect = QRect(areaLeft, y, areaWidth, bottom - y);
        y = bottom;
    }
    return y;
}

void TwkSelectFilterWnd::Layout()
{
    if (!created_) return;
    // Measuring takes a QPainter, and a painter needs a device; one pixel is enough, as this also
    // runs outside a paint event.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter dc(&scratch);
    // The boxes are measured in the font they are drawn in.
    dc.setFont(itemFont_);
    contentHeight_ = LayoutContent(sections_, list_, client_.width(), headerHeight_,
                                   [&dc](const TwkFilterItem& item, const QRect& area) {
                                       util::TwkFilterLayout layout;
                                       util::MeasureFilterItem(item, area, dc, layout);
                                       return layout;
                                   });
}

int TwkSelectFilterWnd::MaxOffset() const { return std::max(0, contentHeight_ - client_.height()); }

// Fits the bar and scroll_ to the last layout: with an offset of 200, content that shrinks to 350
// in a client height of 300 leaves 50. It does not mark the buffer dirty; the callers do that.
void TwkSelectFilterWnd::UpdateScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    // setRange and setValue can move the bar and so call scrollContentsBy, which would overwrite
    // scroll_ with a value from the middle of the update.
    syncingBar_ = true;
    if (client_.height() < contentHeight_) {
        // The bar never goes past the last page, as the system's bar clamps its position.
        bar->setRange(0, MaxOffset());
        bar->setPageStep(client_.height());
        scroll_ = std::clamp(scroll_, 0, MaxOffset());
        bar->setValue(scroll_);
    } else {
        bar->setRange(0, 0);
        scroll_ = 0;
    }
    syncingBar_ = false;
}

// Takes the offset unclamped, so the caller passes one that is in range. It marks the buffer dirty
// but asks for no paint; the callers follow with Repaint().
void TwkSelectFilterWnd::SetOffset(int offset)
{
    scroll_ = offset;
    syncingBar_ = true;
    verticalScrollBar()->setValue(offset);
    syncingBar_ = false;
    dirty_ = true;
}

// Both steps are needed: update() alone would copy the old buffer again, and the flag alone would
// wait for some other reason to paint.
void TwkSelectFilterWnd::Repaint()
{
    dirty_ = true;
    viewport()->update();
}

bool TwkSelectFilterWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (msg) {
    case TwkMsgUpdateTheme:
        ResolveColors(u"window.filter");
        break;
    case TwkMsgUpdateFilters:
        // The palette's ids are the store's, renumbered by every change of the store: the items
        // are loaded again, so a drag never carries an id of a filter that is gone.
        LoadItems();
        Layout();
        UpdateScrollBar();
        Repaint();
        break;
    case TwkMsgUpdateOptions:
        break;
    case TwkMsgUpdateFonts:
        // The fonts come first, since the header height and every box depend on them.
        // BuildSections then closes all sections.
        CreateFonts();
        BuildSections();
        if (created_) {
            Layout();
            UpdateScrollBar();
            Repaint();
        }
        break;
    default:
        // Messages not listed here are left to the base class; the listed ones answer 0 and count
        // as handled.
        return platform::Wnd::OnMessage(msg, wParam, lParam, result);
    }
    result = 0;
    return true;
}

// ---- Painting

void TwkSelectFilterWnd::Render()
{
    QPainter dc(&buffer_);
    dc.setFont(headerFont_);
    dc.fillRect(client_, util::ToQColor(colors_.back));
    // From here on the sections are drawn at their content coordinates: with an offset of 100 a
    // section at y 130 appears at y 30. The background is filled before, in client coordinates.
    dc.translate(0, -scroll_);
    const QColor fore = util::ToQColor(colors_.fore);
    for (const Section& section : sections_) {
        const int left = section.rect.x(), top = section.rect.y();
        dc.setPen(QPen(fore, 1));
        dc.setBrush(Qt::NoBrush);
        // The top left corner is that of the 10 by 10 square in which OnLButtonDown toggles the
        // section; the two must be changed together.
        libqz::qzDrawExpandBox(top + headerHeight_ / 2 - 5, left, dc, !section.expanded);
        dc.setFont(headerFont_);
        dc.drawText(QRect(left + 16, top, section.rect.width() - 16, headerHeight_),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdU16String(section.name));
        if (!section.expanded) continue;
        dc.setFont(itemFont_);
        for (const TwkViewFilterItemList::Item& item : list_.Items()) {
            if (item->category != section.name) continue;
            util::TwkFilterLayout layout;
            // The box and the one-line decision come from the last Layout() and are not measured
            // again; flags carry the hovered, selected and banded state.
            layout.rect = item->rect;
            layout.singleLine = item->fits;
            layout.state = item->flags;
            util::DrawFilterItem(*item, layout, dc, Theme());
        }
    }
}

void TwkSelectFilterWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(viewport());
    // There is no buffer until the first resize event has made one.
    if (buffer_.isNull()) return;
    if (dirty_) {
        Render();
        dirty_ = false;
    }
    dc.drawImage(QPoint(0, 0), buffer_, client_);
    if (band_) {
        // A band pulled up or to the left has a negative size, (-30, -40) from (50, 80) to (20,
        // 40), so its corners are swapped into order before it is moved to client coordinates.
        const QRect band = BandRect().normalized().translated(0, -scroll_);
        dc.fillRect(band, QColor(0, 0, 255, kBandAlpha));
        dc.setPen(QColor(0, 0, 128));
        dc.setBrush(Qt::NoBrush);
        // A one pixel pen draws the right and bottom edges one pixel outside the rectangle, so it
        // is shrunk to keep the frame on the filled area.
        dc.drawRect(band.adjusted(0, 0, -1, -1));
    }
}

bool TwkSelectFilterWnd::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        client_ = QRect(QPoint(0, 0), size);
        // The back buffer only grows: a smaller window keeps the larger one.
        if (buffer_.width() < size.width() || buffer_.height() < size.height())
            buffer_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        // Another width breaks the rows differently, so the content height is known only after the
        // layout.
        Layout();
        UpdateScrollBar();
        dirty_ = true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TwkSelectFilterWnd::scrollContentsBy(int, int)
{
    // Moves made by UpdateScrollBar or SetOffset have set scroll_ themselves. For the user's moves
    // the base class is not called: the content is drawn anew at the new offset, not shifted.
    if (syncingBar_) return;
    scroll_ = verticalScrollBar()->value();
    Repaint();
}

// ---- The mouse

QRect TwkSelectFilterWnd::BandRect() const
{
    // Both points are content coordinates, so the band stays fixed to the content when it scrolls.
    // Width and height can be zero or negative.
    return QRect(downPoint_, QSize(bandEnd_.x() - downPoint_.x(), bandEnd_.y() - downPoint_.y()));
}

void TwkSelectFilterWnd::OnLButtonDown(uint32_t flags, QPoint point)
{
    const QPoint p = point + QPoint(0, scroll_);
    for (Section& section : sections_) {
        const int centre = section.rect.y() + headerHeight_ / 2;
        // The square around the header's middle: a section at (6, 6) with header 19 has its centre
        // at 15, so x 6 to 15 and y 10 to 19 toggle it. The return before down_ is set keeps the
        // press from starting a band or a drag.
        if (p.x() >= section.rect.x() && p.x() < section.rect.x() + 10 && p.y() >= centre - 5 && p.y() < centre + 5) {
            section.expanded = !section.expanded;
            Layout();
            UpdateScrollBar();
            Repaint();
            return;
        }
    }
    downPoint_ = p;
    down_ = true;
    ctrl_ = (flags & kMkControl) != 0;
    const int hit = list_.HitTest(p);
    hover_ = hit;
    downItem_ = hit;
    // A press on the background clears the selection, and selection_ false makes the next move
    // open a band, not a drag.
    if (hit < 0) {
        list_.SetStateFlags(0, kSelected | kBanded);
        selection_ = false;
        Repaint();
    } else if (!ctrl_) {
        TwkViewFilterItem& item = *list_.Items()[static_cast<size_t>(hit)];
        // A press on a selected item keeps the whole selection, so that all of it can be dragged.
        if (!(item.flags & kSelected)) list_.SetStateFlags(0, kSelected | kBanded);
        item.flags |= kSelected;
        selection_ = true;
        Repaint();
    }
}

void TwkSelectFilterWnd::OnMouseMove(uint32_t, QPoint point)
{
    const QPoint p = point + QPoint(0, scroll_);
    if (band_) {
        bandEnd_ = p;
        // False while the band is still being pulled; OnLButtonUp passes true for the last call.
        selection_ = list_.SelectByRect(BandRect(), false);
        Repaint();
        return;
    }
    const int hit = list_.HitTest(p);
    if (hit != hover_) {
        auto& items = list_.Items();
        // hover_ can date from before a reload that shortened the list, so it is checked against
        // the size; hit is fresh and needs no check.
        if (hover_ >= 0 && hover_ < static_cast<int>(items.size())) items[static_cast<size_t>(hover_)]->flags &= ~kHovered;
        if (hit >= 0) items[static_cast<size_t>(hit)]->flags |= kHovered;
        hover_ = hit;
        Repaint();
    }
    if (!down_) return;
    // The first move with the button down decides, without a minimum distance. A band is merely
    // opened here; selecting and repainting begin with the next move.
    if (selection_) {
        StartDrag();
    } else {
        band_ = true;
        bandEnd_ = p;
    }
}

void TwkSelectFilterWnd::OnLButtonUp(uint32_t, QPoint)
{
    down_ = false;
    if (band_) {
        band_ = false;
        selection_ = list_.SelectByRect(BandRect(), true);
        // The band is gone from band_, so this paint removes its frame.
        Repaint();
    } else if (downItem_ >= 0 && !ctrl_ && downItem_ < static_cast<int>(list_.Items().size())) {
        // A click without a drag narrows the selection to the clicked item, which the press put
        // off. After a drag downItem_ is -1, and this branch is passed over.
        list_.SetStateFlags(0, kSelected | kBanded);
        selection_ = false;
        list_.Items()[static_cast<size_t>(downItem_)]->flags |= kSelected;
        Repaint();
    }
    downItem_ = -1;
}

// The caller owns the result. Selected queries "a" and "b c" give the text "a b c", in list order.
std::unique_ptr<QMimeData> TwkSelectFilterWnd::CreateDragMimeData() const
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(platform::clipboard::kFilterItemsMimeType), list_.CreateDragData());
    // The queries as readable text, one blank between two, for targets that take plain text.
    QString text;
    for (const TwkViewFilterItemList::Item& item : list_.Items()) {
        if (!item->IsSelected()) continue;
        if (!text.isEmpty()) text += u' ';
        text += QString::fromStdU16String(item->query);
    }
    data->setText(text);
    return data;
}

void TwkSelectFilterWnd::StartDrag()
{
    const QImage& image = list_.CreateDragImage(itemFont_, client_);
    auto* drag = new QDrag(viewport());
    // QDrag takes ownership of the data, hence the release().
    drag->setMimeData(CreateDragMimeData().release());
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(QPoint(0, 0));
    }
    platform::ui::RunDrag(*drag, Qt::CopyAction, Qt::CopyAction);
    drag->deleteLater();
    // Whatever the drag's result, the palette starts afresh.
    hover_ = -1;
    // Cleared only now, because the drag data and the picture are made from the selected items.
    list_.SetStateFlags(0, kHovered | kSelected | kBanded);
    ResetState();
    Repaint();
}

// Forgets the press and the band, but not hover_ or the items' flags. The release that ends a drag
// goes to the drag, so without this down_ would stay set and the next move would open a band.
void TwkSelectFilterWnd::ResetState()
{
    down_ = false;
    ctrl_ = false;
    downItem_ = -1;
    band_ = false;
    selection_ = false;
}

void TwkSelectFilterWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    OnLButtonDown(event->modifiers() & Qt::ControlModifier ? kMkControl : 0, event->position().toPoint());
}

void TwkSelectFilterWnd::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event->modifiers() & Qt::ControlModifier ? kMkControl : 0, event->position().toPoint());
}

void TwkSelectFilterWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    OnLButtonUp(event->modifiers() & Qt::ControlModifier ? kMkControl : 0, event->position().toPoint());
}

// ---- The context menu and scrolling

void TwkSelectFilterWnd::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("すべて開く"))->setData(kMenuExpandAll);
    menu.addAction(QStringLiteral("すべて閉じる"))->setData(kMenuCollapseAll);
    menu.addSeparator();
    for (size_t i = 0; i < sections_.size(); ++i)
        menu.addAction(QString::fromStdU16String(sections_[i].name))->setData(kMenuFirstSection + static_cast<int>(i));
    // A menu closed without a choice gives null, and nothing happens.
    if (QAction* chosen = platform::ui::RunMenu(menu, event->globalPos())) OnMenuCommand(chosen->data().toInt());
    event->accept();
}

// The section entries only scroll and leave the open state alone; unknown ids are ignored.
void TwkSelectFilterWnd::OnMenuCommand(int id)
{
    if (id == kMenuExpandAll) {
        for (Section& section : sections_) section.expanded = true;
    } else if (id == kMenuCollapseAll) {
        for (Section& section : sections_) section.expanded = false;
        SetOffset(0);
    } else if (id >= kMenuFirstSection && id - kMenuFirstSection < static_cast<int>(sections_.size())) {
        const int top = sections_[static_cast<size_t>(id - kMenuFirstSection)].rect.y();
        // A section whose top is already in sight: nothing at all.
        if (top >= scroll_ && top < scroll_ + client_.height()) return;
        // Downwards the last page is the limit: top 900 in a content of 1000 and a client height
        // of 300 gives 700, with the section 200 below the upper edge. Upwards the section's top
        // becomes the offset.
        SetOffset(top > scroll_ ? std::min(top, contentHeight_ - client_.height()) : top);
    } else {
        return;
    }
    Layout();
    UpdateScrollBar();
    Repaint();
}

void TwkSelectFilterWnd::OnScrollAction(int action)
{
    int offset = scroll_;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: offset -= headerHeight_; break;
    case QAbstractSlider::SliderSingleStepAdd: offset += headerHeight_; break;
    case QAbstractSlider::SliderPageStepSub: offset -= client_.height(); break;
    case QAbstractSlider::SliderPageStepAdd: offset += client_.height(); break;
    case QAbstractSlider::SliderToMinimum: offset = 0; break;
    case QAbstractSlider::SliderToMaximum: offset = MaxOffset(); break;
    default: return;
    }
    SetOffset(std::clamp(offset, 0, MaxOffset()));
    Repaint();
}

void TwkSelectFilterWnd::OnWheel(int delta)
{
    if (contentHeight_ <= client_.height()) return;
    // A notch of 120 moves by two headers, 38 pixels for a header of 19. The division drops
    // fractions, so a tiny delta such as 3 gives 114 / 120 = 0 and moves nothing.
    const int offset = std::clamp(scroll_ - delta * 2 * headerHeight_ / 120, 0, MaxOffset());
    if (offset == scroll_) return;
    SetOffset(offset);
    Repaint();
}

void TwkSelectFilterWnd::wheelEvent(QWheelEvent* event)
{
    OnWheel(event->angleDelta().y());
    // Accepted even at either end, so that a parent does not scroll instead.
    event->accept();
}

}  // namespace twk
