#pragma once
// The menu and tool-bar commands that act on the items of the active tab. Each command id stands
// for one named command of the tab's command map, which the tab's item view fills while it lives:
// a command runs the name there and is enabled exactly while the map has the name. The tab-
// switching names (next-tab ... goto-tab) live only in the application's map, so their ids stay
// disabled in a tab; they stay disabled even where a tab's map has those names, since the
// application's map is where they run.
//
// Command ids share numbers with window messages (32820, 32822, ...) but are another vocabulary:
// they travel as TwkCommandId, never as a message number.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace twk {

class TwkCommandMap;

struct TwkCommandId {
    uint32_t value = 0;
    constexpr explicit TwkCommandId(uint32_t id) : value(id) {}
    friend constexpr bool operator==(TwkCommandId a, TwkCommandId b) { return a.value == b.value; }
};

struct TwkTabCommand {
    TwkCommandId id;
    std::u16string_view name;
};

// The 52 rows in the frame's routing order.
std::span<const TwkTabCommand> TabCommandTable();
// The row of an id, or null.
const TwkTabCommand* FindTabCommand(TwkCommandId id);

// next-tab, prev-tab, new-tab, open-tab, close-tab and goto-tab (432-436, 439).
bool IsTabSwitchingCommand(TwkCommandId id);

// Runs the row's name in the map; false when the id is no tab command. A name the map does not
// have does nothing (the id is still the tab's, so true).
bool InvokeTabCommand(const TwkCommandMap& map, TwkCommandId id);
// Whether the command is enabled: nothing for an id that is no tab command.
std::optional<bool> TabCommandEnabled(const TwkCommandMap& map, TwkCommandId id);

}  // namespace twk
