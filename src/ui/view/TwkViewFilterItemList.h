#pragma once
// The filters shown by a filter bar (and by the filter palette and the filter dialogs): items in
// display order, each a copy of a filter of the store with its place on the window and its state.
//
// Invariants: the categories hold exactly the category of every item (the empty one included)
// after every operation that changes the items; only user filters (kind 1) are ever removed, so
// the four fixed entries stay whatever is cleared. UI thread only.

#include "core/settings/TwkFilterItemServer.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFont;
class QPoint;

namespace twk {

struct TwkViewFilterItem : TwkFilterItem {
    static constexpr uint32_t kHovered = 1;
    static constexpr uint32_t kSelected = 2;
    static constexpr uint32_t kBanded = 4;  // inside a rubber band still being dragged; drawn as selected

    QRect rect;        // client pixels of the window that shows the list
    bool fits = true;  // the name fits on one line inside the layout bounds
    uint32_t flags = 0;

    bool IsSelected() const { return (flags & (kSelected | kBanded)) != 0; }
};

class TwkViewFilterItemList {
public:
    using Item = std::shared_ptr<TwkViewFilterItem>;

    TwkViewFilterItemList() = default;
    TwkViewFilterItemList(const TwkViewFilterItemList&) = delete;
    TwkViewFilterItemList& operator=(const TwkViewFilterItemList&) = delete;

    // With own numbering (the filter dialogs) added items take the list's next id and FindItem
    // looks in the list; without (the bar, the palette) items keep the store's ids and FindItem
    // asks the store.
    void SetOwnNumbering(bool on) { ownNumbering_ = on; }
    bool OwnNumbering() const { return ownNumbering_; }
    // The store FindItem asks without own numbering; default: the core's.
    void SetStore(const TwkFilterItemServer* store) { store_ = store; }

    void Clear();
    // A copy of the filter with flags 0, appended.
    TwkViewFilterItem& AddItem(const TwkFilterItem& filter);
    // With own numbering the list's item, else the store's record; null when none.
    const TwkFilterItem* FindItem(int32_t id) const;
    bool Contains(int32_t id) const;
    // Removes the first item with the id, only when it is a user filter.
    void RemoveItem(int32_t id);
    // Removes every user filter that is selected or banded.
    void RemoveSelected();
    void RebuildCategories();
    // Stable: user filters before fixed entries, else ascending id.
    void Sort();
    // Index of the first item whose rectangle contains the point; -1 when none.
    int HitTest(const QPoint& point) const;
    // flags = set | (flags & ~mask) on every item.
    void SetStateFlags(uint32_t set, uint32_t mask);
    // Marks the items the rectangle touches: select sets flag 2 (and first clears flag 4
    // everywhere), else flag 4; the others lose that flag. The rectangle spans (x, y) to
    // (x + width, y + height), right and bottom exclusive; width and height may be negative (a band
    // dragged up or to the left). True when any item touches it.
    bool SelectByRect(const QRect& rect, bool select);
    // The query of every user filter in list order, each followed by one blank.
    std::u16string JoinQueries() const;

    // The picture dragged along while the selected filters are dragged: the selected items placed
    // from the top left within the rectangle's width, wrapping as the bar does; transparent around
    // the boxes. Height and width come from that same placement, so every drawn box is inside it.
    // Null when nothing is selected.
    const QImage& CreateDragImage(const QFont& font, const QRect& rect);
    const QImage& DragImage() const { return dragImage_; }
    // The "Tarnwick.FilterItems" block of the selected items: a little-endian 32-bit count, then
    // each id as a little-endian signed 32-bit value.
    QByteArray CreateDragData() const;
    // The ids of such a block; nothing when the block is shorter than its count says (or than the
    // count itself), so a foreign block is never read past its end.
    static std::optional<std::vector<int32_t>> ReadDragData(const QByteArray& block);

    const std::vector<Item>& Items() const { return items_; }
    std::vector<Item>& Items() { return items_; }
    const std::set<std::u16string>& Categories() const { return categories_; }
    int32_t NextId() const { return nextId_; }

private:
    std::vector<Item> items_;
    std::set<std::u16string> categories_;
    QImage dragImage_;
    int32_t nextId_ = 1;
    bool ownNumbering_ = false;
    const TwkFilterItemServer* store_ = nullptr;
};

}  // namespace twk
