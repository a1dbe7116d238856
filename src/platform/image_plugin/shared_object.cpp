/*
 * Wraps dlopen handles in an owner that closes them, keeps chosen system libraries open until the
 * process ends, and picks the folder plug-ins are loaded from. An owner holds at most one handle,
 * so opening or move-assigning closes the previous one first, and addresses taken from it must not
 * be used after that.
 */
#include "platform/image_plugin/shared_object.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::image_plugin {

SharedObject& SharedObject::operator=(SharedObject&& o) noexcept
{
    // Without this test a self-move would close the very handle it is about to keep.
    if (this != &o) {
        Close();
        handle_ = o.handle_;
        o.handle_ = nullptr;
    }
    return *this;
}

bool SharedObject::Open(const std::string& path)
{
    Close();
    error_.clear();
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror clears its message when read, so it is fetched once and copied at once.
        const char* why = ::dlerror();
        error_ = why ? why : "dlopen failed";
    }
    return handle_ != nullptr;
}

void SharedObject::Close()
{
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
}

void* SharedObject::Symbol(const char* name) const
{
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

bool CloseHandle(void* handle) { return ::dlclose(handle) == 0; }

const SharedObject* KeptLibrary(const char* soname)
{
    auto library = std::make_unique<SharedObject>();
    if (!library->Open(soname)) return nullptr;
    // Listed for the life of the process (the list itself is never destroyed either), so a kept
    // library stays reachable rather than looking lost to a leak check.
    static std::mutex lock;
    static auto* kept = new std::vector<std::unique_ptr<SharedObject>>;
    // Guards the list while threads add to it. The returned pointer stays valid when the list
    // grows, because the vector moves its unique_ptr elements and not the objects they own.
    std::lock_guard guard(lock);
    kept->push_back(std::move(library));
    return kept->back().get();
}

bool IsTrustedFolder(const std::string& folder)
{
    struct stat st {};
    // stat follows links, so a linked folder is judged by its target.
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

std::string DefaultPluginFolder(const std::string& programFolder)
{
    std::string data;
    // A relative XDG_DATA_HOME is passed over and HOME is used instead.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        data = std::string(home) + "/.local/share";
    }
    if (!data.empty()) {
        const std::string susie = data + "/tarnwick software/Tarnwick2/susie";
        struct stat st {};
        if (::stat(susie.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return susie;
    }
    return IsTrustedFolder(programFolder) ? programFolder : std::string();
}

}  // namespace platform::image_plugin
