/*
 * Walks the entry tree recursively, one QMenu for each popup, and stores each command's id in its
 * action, so that the chosen action can be turned back into an id.
 */
#include "ui/base/TwkMenuBuilder.h"

#include <QAction>
#include <QMenu>

#include "core/base/TwkPropertySchema.h"

namespace twk {

namespace {

// A "&" in a title is a character, not a mnemonic marker.
QString MenuText(const std::u16string& text)
{
    QString q = QString::fromStdU16String(text);
    q.replace(QLatin1Char('&'), QLatin1String("&&"));
    return q;
}

}  // namespace

void FillMenu(QMenu& menu, const TwkMenuEntry& entry)
{
    for (const TwkMenuEntry& child : entry.entries) {
        if (child.popup) {
            QMenu* sub = menu.addMenu(MenuText(child.text));
            FillMenu(*sub, child);
        } else {
            QAction* action = menu.addAction(MenuText(child.text));
            action->setData(child.commandId);
        }
    }
}

int32_t MenuCommandId(const QAction* action)
{
    if (!action) return 0;
    // The conversion fails for an action without data, such as the one that opens a sub-menu, and
    // that gives 0.
    bool ok = false;
    const int id = action->data().toInt(&ok);
    return ok ? id : 0;
}

}  // namespace twk
