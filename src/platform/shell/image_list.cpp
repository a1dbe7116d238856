/*
 * Hands out integer indexes for icon theme names, either from a list of its own or from one table
 * shared by the whole process. The shared lookup appends a name only when it is missing, so an
 * index once given keeps its meaning; a separate list appends without looking. The generic file
 * and folder indexes ask the MIME database for an icon name first and then use the shared lookup.
 */
#include "platform/shell/image_list.h"

#include "platform/shell/mime.h"

#include <utility>

namespace platform::shell {

namespace {

struct NameTable {
    std::mutex lock;
    std::vector<std::u16string> names;
};

NameTable& SystemNames()
{
    // Built on the first call, which the language makes thread-safe, so no start-up order matters.
    static NameTable table;
    return table;
}

int32_t IndexOfType(const char* mimeType, std::u16string_view fallback)
{
    // An unknown type comes back with empty fields, and then the fallback name is used.
    const MimeInfo info = MimeInfoForType(mimeType);
    return SystemImageList::IndexOf(info.iconName.empty() ? fallback : std::u16string_view(info.iconName));
}

}  // namespace

uint32_t ImageListBkColor::Get() const
{
    std::lock_guard guard(lock_);
    return color_;
}

uint32_t ImageListBkColor::Set(uint32_t color)
{
    std::lock_guard guard(lock_);
    return std::exchange(color_, color);
}

int32_t ImageList::Add(std::u16string_view iconName)
{
    std::lock_guard guard(lock_);
    // Duplicates are kept: adding one name twice gives two indexes.
    names_.emplace_back(iconName);
    return static_cast<int32_t>(names_.size() - 1);
}

std::u16string ImageList::NameAt(int32_t index) const
{
    std::lock_guard guard(lock_);
    if (index < 0 || static_cast<size_t>(index) >= names_.size()) return {};
    // Copied while the lock is held, since a later Add may move the strings.
    return names_[static_cast<size_t>(index)];
}

int32_t ImageList::Count() const
{
    std::lock_guard guard(lock_);
    return static_cast<int32_t>(names_.size());
}

void ImageList::Clear()
{
    std::lock_guard guard(lock_);
    names_.clear();
}

SystemImageList& SystemImageList::Small()
{
    static SystemImageList list(16);
    return list;
}

SystemImageList& SystemImageList::Large()
{
    static SystemImageList list(32);
    return list;
}

int32_t SystemImageList::IndexOf(std::u16string_view iconName)
{
    NameTable& t = SystemNames();
    std::lock_guard guard(t.lock);
    // Search and append share one lock hold; otherwise two threads asking for the same new name
    // could both append it.
    for (size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] == iconName) return static_cast<int32_t>(i);
    t.names.emplace_back(iconName);
    return static_cast<int32_t>(t.names.size() - 1);
}

std::u16string SystemImageList::NameAt(int32_t index)
{
    NameTable& t = SystemNames();
    std::lock_guard guard(t.lock);
    if (index < 0 || static_cast<size_t>(index) >= t.names.size()) return {};
    return t.names[static_cast<size_t>(index)];
}

int32_t SystemImageList::Count()
{
    NameTable& t = SystemNames();
    std::lock_guard guard(t.lock);
    return static_cast<int32_t>(t.names.size());
}

int32_t SystemImageList::GenericFileIconIndex()
{
    return IndexOfType("application/octet-stream", u"unknown");
}

int32_t SystemImageList::FolderIconIndex()
{
    return IndexOfType("inode/directory", u"folder");
}

}  // namespace platform::shell
