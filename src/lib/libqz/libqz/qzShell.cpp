/*
 * Handles item-id lists as raw bytes and wraps the platform's shell layer for folders, shortcuts
 * and network mounts. A list is a run of ids, each starting with its two-byte size, ended by a
 * size of zero. The list owner edits one malloc'd buffer in place where it fits and replaces it
 * otherwise. The folder wrappers pass list bytes to the bound folder and keep the result code of
 * each call.
 */
#include "libqz/qzShell.h"

#include <cstdlib>
#include <cstring>

#include "platform/shell/drives.h"
#include "platform/shell/shortcut.h"
#include "platform/text/utf.h"

namespace libqz {

namespace {

// The size is stored low byte first: bytes 05 01 give 5 + 256 = 261. It counts its own two bytes,
// so adding it to p reaches the next id.
uint16_t IdSize(PCIDL p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::string_view Bytes(PCIDL list) { return platform::shell::ListBytes(list); }

}  // namespace

size_t qzGetItemIdListSize(PCIDL list) { return platform::shell::ListSize(list); }

PCIDL qzFindLastItemId(PCIDL list)
{
    if (!list) return nullptr;
    PCIDL last = list;
    // With ids of 4 and 6 bytes, p stands at 0, 4 and 10; the zero size at 10 ends the walk and
    // last stays at 4.
    for (PCIDL p = list; IdSize(p) != 0; p += IdSize(p)) last = p;
    return last;
}

bool qzItemIdListEqual(PCIDL a, PCIDL b)
{
    const size_t size = qzGetItemIdListSize(a);
    // A null list and an empty one both have size 0 and compare equal; memcmp is then skipped, as
    // either pointer may be null.
    return size == qzGetItemIdListSize(b) && (size == 0 || std::memcmp(a, b, size) == 0);
}

bool qzItemIdEqual(PCIDL a, PCIDL b)
{
    if (!a || !b) return false;
    const uint16_t size = IdSize(a);
    return size == IdSize(b) && std::memcmp(a, b, size) == 0;
}

qzItemIdList& qzItemIdList::operator=(const qzItemIdList& other)
{
    if (this != &other) Assign(other.list_);
    return *this;
}

void qzItemIdList::Free()
{
    std::free(list_);
    list_ = nullptr;
    bytes_ = 0;
}

// The old list is freed before the copy is made, so a failed allocation leaves the object empty.
// For the same reason the source must not point into the middle of the held buffer.
bool qzItemIdList::Assign(PCIDL list)
{
    if (list == list_) return true;
    Free();
    if (!list) return true;
    list_ = platform::shell::AllocList(Bytes(list));
    if (!list_) return false;
    UpdateSize();
    return true;
}

// Takes over a list that free() can release. Its real capacity is not known here, so the byte size
// is set from the list's content.
void qzItemIdList::Attach(PIDL list)
{
    if (list == list_) return;
    Free();
    list_ = list;
    UpdateSize();
}

PIDL qzItemIdList::Detach()
{
    PIDL list = list_;
    list_ = nullptr;
    bytes_ = 0;
    return list;
}

bool qzItemIdList::SetConcat(PCIDL parent, PCIDL child)
{
    // Either part may lie inside our own buffer, so take copies before writing.
    const std::string p(Bytes(parent)), c(Bytes(child));
    if (p.empty() && c.empty()) return true;
    // The 2 is for the terminator: parts of 10 and 6 bytes need 18.
    const size_t need = p.size() + c.size() + 2;
    if (!list_ || bytes_ < need) {
        auto* buffer = static_cast<uint8_t*>(std::calloc(need, 1));
        if (!buffer) return false;
        // Freed only once the new buffer exists, so a failed allocation leaves the old list as it
        // was.
        std::free(list_);
        list_ = buffer;
        bytes_ = need;
    }
    std::memcpy(list_, p.data(), p.size());
    std::memcpy(list_ + p.size(), c.data(), c.size());
    // A reused buffer may still hold old bytes here, so the terminator has to be written out.
    list_[p.size() + c.size()] = 0;
    list_[p.size() + c.size() + 1] = 0;
    return true;
}

bool qzItemIdList::Reserve(size_t bytes)
{
    if (list_ && bytes_ >= bytes) return true;
    // Two zero bytes are the smallest valid list, so even a request for 0 bytes gives a proper
    // empty one.
    if (bytes < 2) bytes = 2;
    auto* buffer = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!buffer) return false;
    if (list_) std::memcpy(buffer, list_, GetSize() + 2);
    std::free(list_);
    list_ = buffer;
    bytes_ = bytes;
    return true;
}

// Turns the last id into the terminator. With ids of 4 and 6 bytes the size falls from 10 to 4,
// while the buffer and bytes_ stay as they are.
bool qzItemIdList::RemoveLast()
{
    if (!list_ || IdSize(list_) == 0) return false;
    auto* last = const_cast<uint8_t*>(qzFindLastItemId(list_));
    last[0] = 0;
    last[1] = 0;
    return true;
}

HRESULT qzShellFolder::BindToFolder(PCIDL relative)
{
    if (!folder_) return hr_ = E_POINTER;
    return BindFrom(folder_, relative);
}

// Binds into a local first, so a failure keeps the current folder. This also lets BindToFolder
// pass folder_ itself as the parent.
HRESULT qzShellFolder::BindFrom(const qzShellFolderPtr& parent, PCIDL relative)
{
    if (!parent) return hr_ = E_INVALIDARG;
    qzShellFolderPtr bound;
    if (FAILED(parent->BindToObject(Bytes(relative), bound))) return hr_ = E_FAIL;
    folder_ = std::move(bound);
    return hr_ = S_OK;
}

HRESULT qzShellFolder::GetDisplayName(std::u16string& out, PCIDL relative, uint32_t flags)
{
    if (!folder_) return hr_ = E_POINTER;
    if (FAILED(folder_->GetDisplayNameOf(Bytes(relative), flags, out))) return hr_ = E_FAIL;
    return hr_ = S_OK;
}

HRESULT qzShellFolder::ParseDisplayName(std::u16string_view name, PIDL* out)
{
    if (!folder_ || !out) return hr_ = E_POINTER;
    *out = nullptr;
    std::string relative;
    // The folder's own failure code is passed on here, where binding and naming report any failure
    // as E_FAIL.
    hr_ = folder_->ParseDisplayName(name, relative);
    if (FAILED(hr_)) return hr_;
    *out = platform::shell::AllocList(relative);
    if (!*out) return hr_ = E_OUTOFMEMORY;
    return hr_;
}

// The constructor calls this too and cannot return the code, so it is read through GetLastResult
// afterwards.
HRESULT qzShellDesktop::Open()
{
    folder_ = platform::shell::Folder::Desktop();
    return hr_ = folder_ ? S_OK : E_FAIL;
}

std::u16string qzGetItemIdListName(PCIDL list)
{
    using namespace platform::shell;
    if (!list) return {};
    const std::string_view bytes = Bytes(list);
    const auto attrs = AttributesOf(bytes);
    // Missing attributes count as not being in the file system, so the item gets its normal
    // display name.
    const bool fileSystem = attrs && (*attrs & SFGAO_FILESYSTEM);
    return DisplayNameOf(bytes, fileSystem ? SHGDN_FORPARSING : SHGDN_NORMAL).value_or(std::u16string());
}

bool qzCreateShortcut(const std::u16string& target, const std::u16string& shortcutFile)
{
    try {
        return platform::shell::CreateShortcut(platform::Utf16ToUtf8(target), platform::Utf16ToUtf8(shortcutFile));
    } catch (...) {
        return false;
    }
}

bool qzResolveShortcut(const std::u16string& shortcutFile, std::u16string& target)
{
    const auto stored = platform::shell::ResolveShortcut(platform::Utf16ToUtf8(shortcutFile));
    if (!stored) return false;
    target = platform::Utf8ToUtf16(*stored);
    return true;
}

bool qzIsUncPath(std::u16string_view text) { return text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\'; }

bool qzEnumNetResources(const qzNetResource* container, qzNetResourceBuffer& buffer)
{
    buffer.entries.clear();
    // A container's fields are not read: any non-null one gives an empty buffer, and the call
    // still returns true.
    if (!container) {
        for (const auto& m : platform::shell::NetworkMounts(platform::shell::ReadMountTable()))
            buffer.entries.push_back({platform::Utf8ToUtf16(m.mountPoint), platform::Utf8ToUtf16(m.source),
                                      platform::Utf8ToUtf16(m.fsType)});
    }
    buffer.count = static_cast<int32_t>(buffer.entries.size());
    return true;
}

void qzFreeNetResources(qzNetResourceBuffer& buffer)
{
    buffer.entries.clear();
    buffer.entries.shrink_to_fit();
    buffer.count = 0;
}

}  // namespace libqz
