/*
 * Keeps the items in a vector of shared pointers and does the work behind selecting, sorting, hit
 * testing and dragging them. Positions come from outside: whoever shows the list fills in each
 * item's rect and fits, which hit testing, band selection and the drag picture then rely on.
 * Selection lives in the items' flag bits, and removal, drag picture and drag block all pick items
 * through IsSelected. CreateDragData and ReadDragData are the two ends of one byte format and must
 * change together.
 */
#include "ui/view/TwkViewFilterItemList.h"

#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"

#include <QFont>
#include <QPainter>
#include <QPoint>

#include <algorithm>
#include <cstdlib>

namespace twk {

namespace {

// The drag picture's boxes and names.
constexpr QRgb kDragBoxColor = qRgb(50, 116, 209);
// The same values as the bar's kItemGap and kWrapStep; change them together, or the drag picture
// will be spaced differently from the bar.
constexpr int kItemGap = 6;
constexpr int kWrapStep = 20;

void PutLe32(QByteArray& block, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) block.append(static_cast<char>((value >> shift) & 0xFF));
}

uint32_t GetLe32(const QByteArray& block, qsizetype offset)
{
    uint32_t value = 0;
    // The byte goes through uint8_t because char may be signed, and 0xFF would otherwise fill the
    // upper bits. The caller must make sure four bytes exist at the offset.
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(block[offset + i])) << (8 * i);
    return value;
}

}  // namespace

// Drops every item, fixed entries included, and restarts own numbering at 1; the store and the
// numbering mode stay.
void TwkViewFilterItemList::Clear()
{
    items_.clear();
    categories_.clear();
    nextId_ = 1;
}

TwkViewFilterItem& TwkViewFilterItemList::AddItem(const TwkFilterItem& filter)
{
    auto item = std::make_shared<TwkViewFilterItem>();
    // Assigns only the base part, so rect and fits keep their defaults until a layout. The id is
    // replaced after this copy, or it would be overwritten. Duplicates are not checked here;
    // callers use Contains.
    static_cast<TwkFilterItem&>(*item) = filter;
    item->flags = 0;
    if (ownNumbering_) item->id = nextId_++;
    categories_.insert(item->category);
    items_.push_back(item);
    return *item;
}

const TwkFilterItem* TwkViewFilterItemList::FindItem(int32_t id) const
{
    if (ownNumbering_) {
        for (const Item& item : items_)
            if (item->id == id) return item.get();
        return nullptr;
    }
    const TwkFilterItemServer* store = store_;
    if (!store && CoreSys()) store = &CoreSys()->filters;
    return store ? store->FindById(id) : nullptr;
}

bool TwkViewFilterItemList::Contains(int32_t id) const
{
    return std::any_of(items_.begin(), items_.end(), [id](const Item& item) { return item->id == id; });
}

void TwkViewFilterItemList::RemoveItem(int32_t id)
{
    const auto it = std::find_if(items_.begin(), items_.end(), [id](const Item& item) { return item->id == id; });
    if (it != items_.end() && (*it)->kind == TwkFilterItem::kSaved) items_.erase(it);
    RebuildCategories();
}

void TwkViewFilterItemList::RemoveSelected()
{
    std::erase_if(items_, [](const Item& item) { return item->kind == TwkFilterItem::kSaved && item->IsSelected(); });
    RebuildCategories();
}

// Built anew from the items, since a removed item's category may still be used by another.
void TwkViewFilterItemList::RebuildCategories()
{
    categories_.clear();
    for (const Item& item : items_) categories_.insert(item->category);
}

// User filters 7 and 5 around fixed entry 2 become 5, 7, 2. Indexes taken before the sort no
// longer hold, and the rectangles keep their old places until the next layout.
void TwkViewFilterItemList::Sort()
{
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        const bool userA = a->kind == TwkFilterItem::kSaved;
        const bool userB = b->kind == TwkFilterItem::kSaved;
        if (userA != userB) return userA;
        return a->id < b->id;
    });
}

// An item not yet laid out has a null rectangle, which contains no point.
int TwkViewFilterItemList::HitTest(const QPoint& point) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->rect.contains(point)) return static_cast<int>(i);
    return -1;
}

// For example, set 0 with mask 6 turns flags 5 into 1: selection and band mark go, hover stays.
void TwkViewFilterItemList::SetStateFlags(uint32_t set, uint32_t mask)
{
    for (const Item& item : items_) item->flags = set | (item->flags & ~mask);
}

bool TwkViewFilterItemList::SelectByRect(const QRect& rect, bool select)
{
    // The rectangle is used by its corners (left, top) and (left + width, top + height), which a
    // band dragged up or to the left gives swapped; its right and bottom edges are exclusive.
    const int x1 = rect.x(), y1 = rect.y(), x2 = rect.x() + rect.width(), y2 = rect.y() + rect.height();
    // A band from (100, 40) with size (-40, -30) has its other corner at (60, 10) and becomes a 40
    // x 30 area at (60, 10).
    const QRect area(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
    const uint32_t bit = select ? TwkViewFilterItem::kSelected : TwkViewFilterItem::kBanded;
    bool any = false;
    for (const Item& item : items_) {
        if (select) item->flags &= ~TwkViewFilterItem::kBanded;
        if (item->rect.intersects(area)) {
            item->flags |= bit;
            any = true;
        } else {
            item->flags &= ~bit;
        }
    }
    return any;
}

std::u16string TwkViewFilterItemList::JoinQueries() const
{
    std::u16string text;
    for (const Item& item : items_) {
        if (item->kind != TwkFilterItem::kSaved) continue;
        text += item->query;
        text += u' ';
    }
    return text;
}

// Places the selected items first, then draws. At width 200, three one-line items of 80 x 14 land
// at x 0, x 86 and, as 172 + 80 passes 200, at x 0, y 20; the image is 200 x 34.
const QImage& TwkViewFilterItemList::CreateDragImage(const QFont& font, const QRect& rect)
{
    struct Placed {
        const TwkViewFilterItem* item;
        QRect box;
    };
    const int width = std::max(rect.width(), 1);
    std::vector<Placed> placed;
    int x = 0, y = 0, right = 0, bottom = 0;
    for (const Item& item : items_) {
        if (!item->IsSelected()) continue;
        const int w = item->rect.width(), h = item->rect.height();
        if (x + w > width) {
            x = 0;
            y += kWrapStep;
        }
        placed.push_back({item.get(), QRect(x, y, w, h)});
        right = std::max(right, x + w);
        bottom = std::max(bottom, y + h);
        if (item->fits) x += w + kItemGap;
        else y += h + kItemGap;
    }
    // Emptied before the early return, so that a picture from an earlier drag is not handed out
    // again.
    dragImage_ = QImage();
    if (placed.empty() || right <= 0 || bottom <= 0) return dragImage_;

    // The placement decides the size, so a wrapped row or a banded item is never cut off.
    dragImage_ = QImage(std::max(width, right), bottom, QImage::Format_ARGB32_Premultiplied);
    dragImage_.fill(Qt::transparent);
    QPainter dc(&dragImage_);
    dc.setFont(font);
    dc.setPen(QColor::fromRgb(kDragBoxColor));
    dc.setBrush(QColor::fromRgb(kDragBoxColor));
    for (const Placed& p : placed) {
        dc.setPen(QColor::fromRgb(kDragBoxColor));
        // One pixel less each way, because the outline would otherwise fall outside the box.
        dc.drawRoundedRect(QRect(p.box.x(), p.box.y(), p.box.width() - 1, p.box.height() - 1), 2, 2, Qt::AbsoluteSize);
        dc.setPen(Qt::white);
        const QString name = QString::fromStdU16String(p.item->name);
        if (p.item->fits) dc.drawText(p.box, Qt::AlignCenter | Qt::TextSingleLine, name);
        else dc.drawText(p.box, Qt::AlignLeft | Qt::AlignTop, name);
    }
    return dragImage_;
}

// Ids 5 and 9 give 12 bytes: 02 00 00 00, 05 00 00 00, 09 00 00 00.
QByteArray TwkViewFilterItemList::CreateDragData() const
{
    std::vector<int32_t> ids;
    for (const Item& item : items_)
        if (item->IsSelected()) ids.push_back(item->id);
    QByteArray block;
    block.reserve(static_cast<qsizetype>(4 + 4 * ids.size()));
    PutLe32(block, static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids) PutLe32(block, static_cast<uint32_t>(id));
    return block;
}

std::optional<std::vector<int32_t>> TwkViewFilterItemList::ReadDragData(const QByteArray& block)
{
    if (block.size() < 4) return std::nullopt;
    const uint64_t count = GetLe32(block, 0);
    // Compared by division in 64 bits, so a huge count can neither overflow nor reach reserve. A
    // block of 12 bytes holds at most (12 - 4) / 4 = 2 ids, so a count of 3 is refused; extra
    // bytes at the end are ignored.
    if (count > static_cast<uint64_t>(block.size() - 4) / 4) return std::nullopt;
    std::vector<int32_t> ids;
    ids.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) ids.push_back(static_cast<int32_t>(GetLe32(block, static_cast<qsizetype>(4 + 4 * i))));
    return ids;
}

}  // namespace twk
