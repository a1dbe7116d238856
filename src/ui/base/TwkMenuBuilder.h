#pragma once
// Turns a menu described as data (TwkMenuEntry, as the property schema builds its key menus) into a
// QMenu: popups become sub-menus, commands become actions that carry their command id as data.
// Texts keep their tab: what follows it is shown right-aligned in the shortcut column.

#include <cstdint>

class QAction;
class QMenu;

namespace twk {

struct TwkMenuEntry;

// Appends the entry's children to the menu (sub-menus are owned by the menu).
void FillMenu(QMenu& menu, const TwkMenuEntry& entry);
// The command id an action carries; 0 for null or an action without one.
int32_t MenuCommandId(const QAction* action);

}  // namespace twk
