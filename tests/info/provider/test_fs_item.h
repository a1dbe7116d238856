/*
 * Gives tests an item over a real path whose values come from a fresh look at the file system. The
 * constructor sets the parse name and the folder flag; the other values appear when ReadItem is
 * called with a mask of groups. ReadItem goes through Stat, which also refreshes the permission
 * bits, and stores the results as infos on the TestItem base. Tests read the two public counters
 * to see how often and for which groups the file system was asked.
 */
#pragma once
// A file-system item of the tests' own: an item over a real path that reads its groups of values
// from the file system when asked through the file-system face, and counts those reads.

#include "platform/base/win_types.h"
#include "platform/fs/find.h"
#include "platform/shell/mime.h"
#include "platform/text/utf.h"
#include "core/base/TwkXFsFolderItem.h"
#include "core/items/test_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace twk_test {

class TestFsItem : public TestItem, public twk::TwkXFsFolderItem {
public:
    static TestFsItem* Make(const std::string& path) { return QZ_NEW(TestFsItem, path); }

    explicit TestFsItem(std::string path) : path_(std::move(path))
    {
        SetInfo(u"File.ParseName", WideValue(platform::Utf8ToUtf16(path_)));
        platform::FindData data;
        // The attributes are looked at only if Stat succeeded, so a path that does not exist is
        // answered as no folder. This look is not counted in reads.
        Answer(u"Private.IsFolder", S_OK, BoolValue(Stat(data) && (data.attributes & FILE_ATTRIBUTE_DIRECTORY)));
    }

    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override
    {
        // The cast picks the second base, whose address differs from that of the TestItem part,
        // and the reference added belongs to the caller. Other ids go to TestItem.
        if (out && id == twk::TwkXFsFolderItem::kId) {
            *out = static_cast<twk::TwkXFsFolderItem*>(this);
            AddRef();
            return S_OK;
        }
        return TestItem::QueryInterface(id, out);
    }

    bool ReadItem(uint32_t groups) override
    {
        ++reads;
        // Records the mask as asked for, before kName widens it below, and counts even if the file
        // then cannot be read.
        groupsRead |= groups;
        using namespace twk::fs_item_group;
        if (groups & kName) groups |= kFindData | kAttribute2;
        platform::FindData data;
        if (!Stat(data)) return false;
        const std::u16string name = platform::Utf8ToUtf16(data.name);
        if (groups & kName) SetInfo(u"File.Name", WideValue(name));
        if (groups & kDisplayName) SetInfo(u"File.DisplayName", WideValue(name));
        if (groups & kTypeName) SetInfo(u"File.TypeName", WideValue(platform::shell::MimeInfoForFile(path_).comment));
        if (groups & kAttribute2) SetInfo(u"File.Attribute2", UIntValue(data.attributes));
        if (groups & kFindData) {
            // The text after the last dot: "a.tar.gz" gives "gz", ".profile" gives "profile", and
            // a name without a dot gives an empty text.
            const size_t dot = name.rfind(u'.');
            SetInfo(u"File.NameExt", WideValue(dot == std::u16string::npos ? u"" : name.substr(dot + 1)));
            SetInfo(u"File.Size", UInt64Value(data.size));
            // The size is also split into 32-bit halves: 5368709120 bytes give a low part of
            // 1073741824 and a high part of 1.
            SetInfo(u"File.SizeLow", UIntValue(static_cast<uint32_t>(data.size)));
            SetInfo(u"File.SizeHigh", UIntValue(static_cast<uint32_t>(data.size >> 32)));
            SetInfo(u"File.Attribute", UIntValue(data.attributes));
            SetInfo(u"File.CreationTime", TicksBlob(static_cast<uint64_t>(data.creationTime)));
            SetInfo(u"File.LastAccessTime", TicksBlob(static_cast<uint64_t>(data.accessTime)));
            SetInfo(u"File.LastWriteTime", TicksBlob(static_cast<uint64_t>(data.writeTime)));
            SetInfo(u"File.Permission", UIntValue(permission_));
        }
        return true;
    }
    bool ReadItemFromIdList(uint32_t groups) override { return ReadItem(groups); }

    std::atomic<int> reads{0};
    std::atomic<uint32_t> groupsRead{0};

private:
    // Opens the parent folder and looks up the last path component in it: "/etc/hosts" becomes
    // "/etc" and "hosts", "/tmp" becomes "/" and "tmp". The path needs a slash.
    bool Stat(platform::FindData& data)
    {
        const size_t slash = path_.rfind('/');
        const std::string folder = slash == 0 ? "/" : path_.substr(0, slash);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        const bool ok = platform::StatEntry(fd, path_.substr(slash + 1), data) &&
                        ::fstatat(fd, path_.substr(slash + 1).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        ::close(fd);
        // If StatEntry fails, fstatat is skipped and st is still zeroed, so the permission becomes
        // 0. For a symbolic link these are the link's own bits.
        permission_ = st.st_mode & 0777;
        return ok;
    }
    std::string path_;
    uint32_t permission_ = 0;
};

}  // namespace twk_test
