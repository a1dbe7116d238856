#pragma once
// A shared object loaded with dlopen (immediate binding, local symbols), closed on destruction.

#include <string>

namespace platform::image_plugin {

class SharedObject {
public:
    SharedObject() = default;
    ~SharedObject() { Close(); }
    SharedObject(SharedObject&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    SharedObject& operator=(SharedObject&& o) noexcept;
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    // Loads the file at path (UTF-8; a name without "/" is searched as dlopen does). False when it is
    // not a loadable object; Error() then says why.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// Closes a handle that dlopen gave outside a SharedObject; true when the system accepted the close.
bool CloseHandle(void* handle);

// Sets out to the function exported as name; false (and out null) when it is missing.
template <typename F>
bool BindSymbol(const SharedObject& from, const char* name, F& out)
{
    out = reinterpret_cast<F>(from.Symbol(name));
    return out != nullptr;
}

// A library of the system opened on first use and kept until the process ends, instead of being
// linked: its loading and symbol binding are then not paid by every start of the program. Held
// through a pointer that is never freed, since a thread given up on may still be inside it. Null
// when it cannot be opened.
const SharedObject* KeptLibrary(const char* soname);

// A table of a kept library's functions, one member per function named in an X-macro list:
//   struct Table { LIST(TWK_LIBRARY_MEMBER) };
//   KeptTable<Table>(soname, [](const SharedObject& so, Table& t) { bool all = true; LIST(TWK_LIBRARY_BIND) return all; })
// gives the filled table, or null when the library cannot be opened or lacks one of them.
#define TWK_LIBRARY_MEMBER(name) decltype(&::name) name;
#define TWK_LIBRARY_BIND(name) all = ::platform::image_plugin::BindSymbol(so, #name, t.name) && all;

template <typename Table, typename BindAll>
const Table* KeptTable(const char* soname, BindAll bindAll)
{
    const SharedObject* so = KeptLibrary(soname);
    if (!so) return nullptr;
    static Table table{};
    return bindAll(*so, table) ? &table : nullptr;
}

// Where image plug-ins are looked for when no folder is configured: the "susie" folder of the
// program's data ($XDG_DATA_HOME/tarnwick software/Tarnwick2/susie) when it exists, else the
// program folder, but only when no other user can write to it (plug-ins run as code in the
// program). Empty when neither qualifies.
std::string DefaultPluginFolder(const std::string& programFolder);

// True when the folder exists and neither its group nor others may write to it, and it belongs to
// the user or to root.
bool IsTrustedFolder(const std::string& folder);

}  // namespace platform::image_plugin
