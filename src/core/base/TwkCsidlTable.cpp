/*
 * Asks the shell for the eleven special folders once and keeps the answers by position; a look-up
 * then only scans their numbers.
 */
#include "core/base/TwkCsidlTable.h"

#include "platform/shell/namespace.h"

namespace twk {

bool TwkCsidlTable::Build()
{
    for (size_t i = 0; i < kCsidls.size(); ++i) {
        // A failed folder is reset, so a repeated Build keeps no earlier list.
        std::string list;
        if (SUCCEEDED(platform::shell::GetSpecialFolderLocation(kCsidls[i], list)))
            lists_[i] = std::move(list);
        else
            lists_[i].reset();
    }
    return true;
}

const std::string* TwkCsidlTable::Get(int csidl) const
{
    for (size_t i = 0; i < kCsidls.size(); ++i)
        if (kCsidls[i] == csidl) return lists_[i] ? &*lists_[i] : nullptr;
    return nullptr;
}

void TwkCsidlTable::Release()
{
    for (auto& list : lists_) list.reset();
}

}  // namespace twk
