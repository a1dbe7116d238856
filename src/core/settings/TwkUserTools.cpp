/*
 * Finds an external program by its command name; the position returned holds only until the
 * store's records are changed or reordered.
 */
#include "core/settings/TwkUserTools.h"

namespace twk {

int TwkExternalProgramTools::FindUserTool(const std::u16string& commandName) const
{
    if (commandName.empty()) return -1;
    const auto& records = programs_.Records();
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i] && records[i]->command == commandName) return static_cast<int>(i);
    return -1;
}

}  // namespace twk
