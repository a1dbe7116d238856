#pragma once
// Named commands: key maps, menu entries and the command bar address the program's actions by
// name. The application, each tab's child frame and each view keep one map each.
//
// Names are case-sensitive and ordered by code units. Used on the UI thread only; no lock.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace twk {

class TwkCommandMap {
public:
    using Command = std::function<void()>;

    // Inserts the command or replaces the callable of an existing name. An empty callable is
    // refused (false): it would throw at the next key press that reaches it.
    bool Register(const std::u16string& name, Command command);
    // As Register, the binding marked as the owner's (a view binding its own handlers).
    bool Register(const std::u16string& name, Command command, const void* owner);
    // Erases the name only while the owner's binding is the one there, so an owner that goes never
    // takes away a later owner's binding of the same name.
    bool Unregister(const std::u16string& name, const void* owner);
    // Calls the named command on this thread; nothing when the name is not registered.
    void Invoke(const std::u16string& name) const;
    bool Find(const std::u16string& name) const { return commands_.count(name) != 0; }
    void Clear() { commands_.clear(); }
    size_t Size() const { return commands_.size(); }

    // The commands the main frame registers in the application's map.
    static const std::vector<std::u16string>& GlobalCommandNames();
    // The commands every view registers in its own map.
    static const std::vector<std::u16string>& ViewCommandNames();

private:
    struct Entry {
        Command command;
        const void* owner = nullptr;
    };
    std::map<std::u16string, Entry> commands_;
};

}  // namespace twk
