#include <QMenu>

#include "libqz/qzFormat.h"
#include "core/items/TwkSearchQuery.h"

namespace twk {

QMenu* TwkSearchQuery::CreateOperatorMenu()
{
    auto* menu = new QMenu;
    const TwkSearchQueryOperatorRow* rows = SearchQueryOperatorTable();
    for (size_t i = 0; i < kSearchQueryOperatorRows; ++i) {
        // The text after the tab stands right-aligned, in the shortcut column.
        const std::u16string label = libqz::qzFormat(u"%s\t%s", rows[i].word, rows[i].description);
        QAction* action = menu->addAction(QString::fromStdU16String(label));
        action->setData(static_cast<int>(i + 1));
    }
    return menu;
}

}  // namespace twk
