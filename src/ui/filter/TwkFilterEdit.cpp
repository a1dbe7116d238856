/*
 * Lets a line edit accept filters dragged from the palette and inserts their queries at the caret.
 * The drag handlers accept by format alone, and the drop then resolves the text through DropText.
 */
#include "ui/filter/TwkFilterEdit.h"

#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "platform/clipboard/formats.h"
#include "ui/filter/TwkSelectFilterWnd.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace twk {

TwkFilterEdit::TwkFilterEdit(QWidget* parent) : QLineEdit(parent) { setAcceptDrops(true); }

bool TwkFilterEdit::OffersFilterItems(const QMimeData* data)
{
    return data && data->hasFormat(QString::fromLatin1(platform::clipboard::kFilterItemsMimeType));
}

// No value means the drop is refused, while an empty text is still accepted. Ids that match no
// filter are skipped: for 3, 9, 5 with 9 unknown, the queries of 3 and 5 are joined by one space.
std::optional<QString> TwkFilterEdit::DropText(const QMimeData* data) const
{
    if (!OffersFilterItems(data)) return std::nullopt;
    // The texts the palette showed when the drag began, whatever has been renumbered since.
    if (data->hasText()) return data->text();
    const std::optional<std::vector<int32_t>> ids = TwkViewFilterItemList::ReadDragData(
        data->data(QString::fromLatin1(platform::clipboard::kFilterItemsMimeType)));
    if (!ids) return std::nullopt;
    const TwkFilterItemServer* store = store_ ? store_ : (CoreSys() ? &CoreSys()->filters : nullptr);
    QString text;
    for (int32_t id : *ids) {
        const TwkFilterItem* filter = nullptr;
        // With a palette set, its list alone decides, and an id missing there is not looked up in
        // the store. The store serves only edits without a palette.
        if (palette_) filter = palette_->List().FindItem(id);
        else if (store) filter = store->FindById(id);
        if (!filter) continue;
        if (!text.isEmpty()) text += u' ';
        text += QString::fromStdU16String(filter->query);
    }
    return text;
}

void TwkFilterEdit::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends no moves to a target that refused the entry, so a filter drag is taken here.
    if (!OffersFilterItems(event->mimeData())) return event->ignore();
    // Forcing a copy tells the drag source that its filters are not to be moved away.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TwkFilterEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (!OffersFilterItems(event->mimeData())) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TwkFilterEdit::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void TwkFilterEdit::dropEvent(QDropEvent* event)
{
    const std::optional<QString> text = DropText(event->mimeData());
    if (!text) return event->ignore();
    insert(*text);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

}  // namespace twk
