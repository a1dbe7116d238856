/*
 * Looks a command id up in a constant table and uses the row's name as the key into the command
 * map the caller passes in. Running a command and asking whether it is enabled start from the same
 * lookup, so both treat the same ids as foreign. Ids that switch tabs have rows too, but are kept
 * away from the map after the lookup. The table never changes and no other state is held here.
 */
#include "core/tab/TwkTabCommands.h"

#include <array>
#include <string>

#include "core/base/TwkCommandMap.h"

namespace twk {

namespace {

constexpr TwkTabCommand Row(uint32_t id, std::u16string_view name) { return {TwkCommandId(id), name}; }

constexpr std::array kTable{
    Row(57634, u"copy"),
    Row(57635, u"cut"),
    Row(57637, u"paste"),
    Row(32831, u"refresh"),
    Row(32837, u"create-item"),
    Row(32839, u"create-items"),
    Row(32838, u"create-directory"),
    Row(32840, u"create-directories"),
    Row(32842, u"delete-item"),
    Row(32843, u"shred-item"),
    Row(32841, u"recycle-item"),
    Row(32820, u"rename-item"),
    Row(32821, u"rename-items"),
    Row(32819, u"duplicate-item"),
    Row(32822, u"modify-item-attribute"),
    Row(32824, u"touch"),
    Row(32834, u"pack"),
    Row(32832, u"unpack"),
    Row(32844, u"copy-to"),
    Row(32845, u"move-to"),
    Row(32833, u"unpack-to"),
    Row(442, u"execute-item"),
    Row(32997, u"tag"),
    Row(33547, u"modify-permission"),
    Row(32853, u"isearch"),
    Row(32852, u"qsearch"),
    Row(32854, u"search-next"),
    Row(32986, u"select-item"),
    Row(32987, u"unselect-item"),
    Row(32988, u"select-all-items"),
    Row(32989, u"unselect-all-items"),
    Row(32994, u"toggle-item-selection"),
    Row(32995, u"selection-mask"),
    Row(445, u"up"),
    Row(446, u"down"),
    Row(447, u"left"),
    Row(448, u"right"),
    Row(428, u"next-page"),
    Row(429, u"prev-page"),
    Row(430, u"goto-first"),
    Row(431, u"goto-last"),
    Row(449, u"selection-up"),
    Row(450, u"selection-down"),
    Row(451, u"selection-left"),
    Row(452, u"selection-right"),
    Row(432, u"next-tab"),
    Row(433, u"prev-tab"),
    Row(434, u"new-tab"),
    Row(435, u"open-tab"),
    Row(436, u"close-tab"),
    Row(439, u"goto-tab"),
    Row(33603, u"view-zoom"),
};
// Adding or removing a row means changing this number and the count given in the header.
static_assert(kTable.size() == 52);

}  // namespace

std::span<const TwkTabCommand> TabCommandTable() { return kTable; }

const TwkTabCommand* FindTabCommand(TwkCommandId id)
{
    // The rows are not sorted by id (442 stands between 32833 and 32997), so the search has to be
    // linear. The returned pointer refers to the constant table and stays valid.
    for (const TwkTabCommand& row : kTable)
        if (row.id == id) return &row;
    return nullptr;
}

bool IsTabSwitchingCommand(TwkCommandId id)
{
    // 437 and 438 are left out: the range ends at 436, and 439 needs its own test.
    return (id.value >= 432 && id.value <= 436) || id.value == 439;
}

bool InvokeTabCommand(const TwkCommandMap& map, TwkCommandId id)
{
    const TwkTabCommand* row = FindTabCommand(id);
    if (!row) return false;
    // Id 432 has a row, so it skips the map and still answers true; 437 has none and has already
    // answered false.
    if (!IsTabSwitchingCommand(id)) map.Invoke(std::u16string(row->name));
    return true;
}

std::optional<bool> TabCommandEnabled(const TwkCommandMap& map, TwkCommandId id)
{
    const TwkTabCommand* row = FindTabCommand(id);
    if (!row) return std::nullopt;
    // For 432 this gives a present false, for 437 the result is empty: callers must test for a
    // value before reading it.
    return !IsTabSwitchingCommand(id) && map.Find(std::u16string(row->name));
}

}  // namespace twk
