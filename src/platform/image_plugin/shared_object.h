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

// Where image plug-ins are looked for when no folder is configured: the "susie" folder of the
// program's data ($XDG_DATA_HOME/tarnwick software/Tarnwick2/susie) when it exists, else the
// program folder, but only when no other user can write to it (plug-ins run as code in the
// program). Empty when neither qualifies.
std::string DefaultPluginFolder(const std::string& programFolder);

// True when the folder exists and neither its group nor others may write to it, and it belongs to
// the user or to root.
bool IsTrustedFolder(const std::string& folder);

}  // namespace platform::image_plugin
