#pragma once
// Shell helpers: an owner of item-id lists with the byte-level list operations, folder wrappers
// that keep the last result code, shortcuts, the text clipboard and network shares. They sit on
// the namespace layer of platform/shell; lists are malloc'd buffers (free with free()).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"

namespace libqz {

using platform::shell::PCIDL;
using platform::shell::PIDL;
using qzShellFolderPtr = std::shared_ptr<const platform::shell::Folder>;

// Size of a list without its terminator; 0 for null.
size_t qzGetItemIdListSize(PCIDL list);
// The last id of a list; the list itself when it is empty; null for null.
PCIDL qzFindLastItemId(PCIDL list);
// Equal sizes and equal bytes.
bool qzItemIdListEqual(PCIDL a, PCIDL b);
// The first ids have the same size and bytes; false when either list is null.
bool qzItemIdEqual(PCIDL a, PCIDL b);

// Owns one list. The byte size is the allocation: size + 2 after a copy or a take-over, the
// capacity after a concatenation.
class qzItemIdList {
public:
    qzItemIdList() = default;
    explicit qzItemIdList(PCIDL list) { Assign(list); }
    qzItemIdList(const qzItemIdList& other) { Assign(other.list_); }
    qzItemIdList& operator=(const qzItemIdList& other);
    ~qzItemIdList() { Free(); }

    PIDL Get() const { return list_; }
    size_t GetSize() const { return qzGetItemIdListSize(list_); }
    size_t GetByteSize() const { return bytes_; }
    void UpdateSize() { bytes_ = list_ ? GetSize() + 2 : 0; }
    void Free();
    bool Assign(PCIDL list);
    void Attach(PIDL list);
    PIDL Detach();
    // parent followed by child; reuses the buffer when it is large enough. Both empty: no change.
    bool SetConcat(PCIDL parent, PCIDL child);
    bool Reserve(size_t bytes);
    // Cuts before the last id (the list then names the parent); false for an empty list.
    bool RemoveLast();

private:
    PIDL list_ = nullptr;
    size_t bytes_ = 0;
};

// A folder of the namespace with the result code of the last call.
class qzShellFolder {
public:
    qzShellFolder() = default;
    virtual ~qzShellFolder() = default;

    const qzShellFolderPtr& GetFolder() const { return folder_; }
    HRESULT GetLastResult() const { return hr_; }

    HRESULT BindToFolder(PCIDL relative);
    HRESULT BindFrom(const qzShellFolderPtr& parent, PCIDL relative);
    HRESULT GetDisplayName(std::u16string& out, PCIDL relative, uint32_t flags);
    // The caller owns *out (free()).
    HRESULT ParseDisplayName(std::u16string_view name, PIDL* out);

protected:
    qzShellFolderPtr folder_;
    HRESULT hr_ = S_OK;
};

class qzShellDesktop : public qzShellFolder {
public:
    qzShellDesktop() { Open(); }
    HRESULT Open();
};

// The full path of a file-system item, else its display name; "" for null.
std::u16string qzGetItemIdListName(PCIDL list);

template <typename T>
void qzReleaseInterface(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

bool qzCreateShortcut(const std::u16string& target, const std::u16string& shortcutFile);
// The stored target; the path is never cut to a fixed length.
bool qzResolveShortcut(const std::u16string& shortcutFile, std::u16string& target);
// The text test only: two leading backslashes.
bool qzIsUncPath(std::u16string_view text);

// Mounted network shares of the mount table.
struct qzNetResource {
    std::u16string localName;   // mount point
    std::u16string remoteName;  // share ("//server/share", "host:/export", ...)
    std::u16string provider;    // file-system type
};
struct qzNetResourceBuffer {
    int32_t count = 0;
    std::vector<qzNetResource> entries;
};
// container null: every share; a share as container has nothing below it.
bool qzEnumNetResources(const qzNetResource* container, qzNetResourceBuffer& buffer);
void qzFreeNetResources(qzNetResourceBuffer& buffer);

}  // namespace libqz
