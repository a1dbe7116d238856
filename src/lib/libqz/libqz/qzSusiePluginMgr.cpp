/*
 * Loads image plug-ins into an ordered list and decodes files through the first one that accepts
 * them. Init must come first, since the other calls fail or return nothing while there is no list.
 * LoadBitmap fills the shared head buffer, lets FindPlugin choose by it, then has the chosen
 * plug-in decode and the result converted to a QImage. The list's recursive lock covers the buffer
 * and the calls into plug-ins.
 */
#include "libqz/qzSusiePluginMgr.h"

#include "platform/base/debug_output.h"
#include "platform/fs/find.h"
#include "platform/image_plugin/dib.h"
#include "platform/text/utf.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace libqz {

namespace {

// Passed to GetPicture as its progress callback; the constant 0 never asks the plug-in to stop.
int KeepGoing(int, int, intptr_t) { return 0; }

// Ignores case, so "A.SPI" counts, and needs at least one character before the extension, so a
// file named just ".spi" does not.
bool HasSpiExtension(const char* name)
{
    const size_t n = std::strlen(name);
    return n > 4 && strcasecmp(name + n - 4, ".spi") == 0;
}

// Owns one memory handle a plug-in returned.
struct HandleBlock {
    void* p = nullptr;
    ~HandleBlock() { std::free(p); }
    // The allocator may report more than the plug-in asked for, so this is an upper bound on
    // readable bytes, not the exact size of the data. It works only for blocks from the same
    // malloc that free serves.
    size_t Size() const { return p ? malloc_usable_size(p) : 0; }
};

}  // namespace

bool qzSusiePluginMgr::Init()
{
    if (!list_) list_ = std::make_unique<List>();
    return list_ != nullptr;
}

bool qzSusiePluginMgr::LoadFolder(const char16_t* folder)
{
    if (!folder || !list_) return false;
    std::string dir = platform::Utf16ToUtf8(folder);
    if (dir.empty()) return false;
    // The slash joins folder and name, and also gives LoadPlugin the '/' it insists on.
    if (dir.back() != '/') dir.push_back('/');
    platform::DirReader reader;
    if (!reader.Open(dir)) return false;
    std::vector<std::string> names;
    while (const char* name = reader.Next())
        if (HasSpiExtension(name)) names.emplace_back(name);
    reader.Close();
    // Name order, so that which plug-in wins does not depend on the file system's listing order.
    std::sort(names.begin(), names.end());
    // Results are ignored on purpose of the return value: one file that fails to load does not
    // stop the others or make the folder fail.
    for (const auto& name : names) LoadPlugin(platform::Utf8ToUtf16(dir + name));
    return true;
}

bool qzSusiePluginMgr::LoadPlugin(std::u16string_view path)
{
    if (!list_) return false;
    const std::string narrow = platform::Utf16ToUtf8(path);
    auto p = std::make_unique<Plugin>();
    // A bare name would make dlopen search the library path; a plug-in is always a file named here.
    if (narrow.find('/') == std::string::npos) return false;
    if (!p->module.Open(narrow)) return false;
    p->GetPluginInfo = reinterpret_cast<SusieGetPluginInfoFn>(p->module.Symbol("GetPluginInfo"));
    p->IsSupported = reinterpret_cast<SusieIsSupportedFn>(p->module.Symbol("IsSupported"));
    p->GetPictureInfo = reinterpret_cast<SusieGetPictureInfoFn>(p->module.Symbol("GetPictureInfo"));
    p->GetPicture = reinterpret_cast<SusieGetPictureFn>(p->module.Symbol("GetPicture"));
    // Leaving here destroys p and its module with it, so a plug-in lacking a function never enters
    // the list and later calls need no null checks.
    if (!p->GetPluginInfo || !p->IsSupported || !p->GetPictureInfo || !p->GetPicture) return false;
    p->path = std::u16string(path);
    platform::DebugOutput("[debug] SusiePlugin : \"");
    platform::DebugOutput(narrow);
    platform::DebugOutput("\" loaded.\n");
    std::lock_guard<std::recursive_mutex> hold(list_->lock);
    list_->plugins.push_back(std::move(p));
    return true;
}

// Reads list_->head, so the caller must have filled it for this file and must hold the lock from
// the fill until this returns. The lock taken here is then a second one on the same thread, which
// is why it is recursive.
qzSusiePluginMgr::Plugin* qzSusiePluginMgr::FindPlugin(const char* fileName)
{
    if (!list_ || !fileName) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(list_->lock);
    for (auto& p : list_->plugins)
        if (p->IsSupported(fileName, list_->head) != 0) return p.get();
    return nullptr;
}

QImage qzSusiePluginMgr::LoadBitmap(std::u16string_view path, SusieBitmapInfoHeader* header)
{
    if (!list_) return {};
    const std::string narrow = platform::Utf16ToUtf8(path);
    FILE* f = std::fopen(narrow.c_str(), "rb");
    if (!f) return {};
    Plugin* plugin = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(list_->lock);
        // Clears what the previous file left: a 300-byte file is followed by 1748 zeros. A short
        // read is no failure; only ferror counts as one.
        std::memset(list_->head, 0, sizeof list_->head);
        std::fread(list_->head, 1, sizeof list_->head, f);
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed || narrow.empty()) return {};
        plugin = FindPlugin(narrow.c_str());
    }
    if (!plugin) return {};

    // Declared before the call so that both blocks are freed on every way out, including when
    // GetPicture fails after setting one of them.
    HandleBlock info, bits;
    {
        // The lock was released after the choice; plugin stays valid because the list is not
        // unloaded while a decode runs.
        std::lock_guard<std::recursive_mutex> hold(list_->lock);
        if (plugin->GetPicture(narrow.c_str(), 0, 0, &info.p, &bits.p, KeepGoing, 0) != 0) return {};
    }
    // The blocks come from code outside the program: nothing is read before they are checked.
    return platform::image_plugin::DibToImage(info.p, info.Size(), bits.p, bits.Size(), header);
}

bool qzSusiePluginMgr::Term()
{
    // Plugin pointers handed out by FindPlugin end here. A repeated call changes nothing, and Init
    // can make a new, empty list afterwards.
    list_.reset();
    return true;
}

}  // namespace libqz
