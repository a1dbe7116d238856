/*
 * Keeps one callable per command name, together with an owner tag that decides who may remove it.
 * Register adds or replaces, Unregister removes only for the matching owner, and Invoke runs the
 * command or does nothing for an unknown name. The two name lists are fixed and independent of
 * what is registered.
 */
#include "core/base/TwkCommandMap.h"

namespace twk {

bool TwkCommandMap::Register(const std::u16string& name, Command command)
{
    // Stored with a null owner, so only Unregister with a null owner removes it.
    return Register(name, std::move(command), nullptr);
}

bool TwkCommandMap::Register(const std::u16string& name, Command command, const void* owner)
{
    // An empty command is refused, and an existing binding stays.
    if (!command) return false;
    // The last registration wins and takes over the ownership.
    commands_[name] = Entry{std::move(command), owner};
    return true;
}

bool TwkCommandMap::Unregister(const std::u16string& name, const void* owner)
{
    const auto it = commands_.find(name);
    // If a second view has rebound the name, the first view's late Unregister finds another owner
    // and leaves the new binding alone.
    if (it == commands_.end() || it->second.owner != owner) return false;
    commands_.erase(it);
    return true;
}

void TwkCommandMap::Invoke(const std::u16string& name) const
{
    const auto it = commands_.find(name);
    if (it == commands_.end()) return;
    // A copy: the command may replace its own binding (a view that goes while its command runs).
    const Command command = it->second.command;
    command();
}

const std::vector<std::u16string>& TwkCommandMap::GlobalCommandNames()
{
    // Built once, on first use; the returned reference stays valid until the program ends.
    static const std::vector<std::u16string> names = {
        u"new-tab",
        u"open-tab",
        u"close-tab",
        u"close-all-tabs",
        u"next-tab",
        u"prev-tab",
        u"goto-tab",
        u"empty-recyclebin",
        u"option",
        u"input-command",
        u"manage-theme",
        u"manage-filter",
        u"manage-smart-tag",
        u"manage-external-program",
        u"open-explorer",
        u"open-prompt",
    };
    return names;
}

const std::vector<std::u16string>& TwkCommandMap::ViewCommandNames()
{
    static const std::vector<std::u16string> names = {
        u"cut",
        u"copy",
        u"paste",
        u"refresh",
        u"create-item",
        u"create-directory",
        u"delete-item",
        u"recycle-item",
        u"shred-item",
        u"rename-item",
        u"rename-items",
        u"duplicate-item",
        u"copy-to",
        u"move-to",
        u"pack",
        u"unpack",
        u"execute-item",
        u"tag",
        u"isearch",
        u"qsearch",
        u"search-next",
        u"select-all-items",
        u"toggle-item-selection",
        u"up",
        u"down",
        u"next-page",
        u"prev-page",
        u"goto-first",
        u"goto-last",
    };
    return names;
}

}  // namespace twk
