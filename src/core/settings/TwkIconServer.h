#pragma once
// Icon indexes and type names of file extensions, asked once per extension and cached; callable
// from worker threads and the UI thread at once. The type comes from the name alone (the shared
// MIME database's extension rules), so no file is touched. Icon names are handed out as stable
// indexes of the program's image list; the pixmaps behind them are made on the UI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "libqz/qzRefPtr.h"
#include "platform/shell/mime.h"

namespace libqz {
class qzMutex;
}

namespace twk {

// Icon theme names and their indexes: one index per name, never reused or changed. The table is
// the system image lists' (platform::shell::SystemImageList), so the icon server's indexes and the
// lists' generic file and folder indexes are one numbering.
class TwkSysImageList {
public:
    static TwkSysImageList& Instance();
    int32_t IndexOf(std::u16string_view iconName);
    // The icon name of an index, or empty for an index never handed out.
    std::u16string NameAt(int32_t index);
    int32_t GetCount();
};

class TwkTypeNameServer;

class TwkIconServer {
public:
    // The type lookup by file name; a seam for tests.
    using MimeLookup = std::function<platform::shell::MimeInfo(const std::string& fileName)>;

    explicit TwkIconServer(TwkTypeNameServer* typeNames = nullptr, MimeLookup lookup = {});
    ~TwkIconServer();
    TwkIconServer(const TwkIconServer&) = delete;
    TwkIconServer& operator=(const TwkIconServer&) = delete;

    // The cached index of an extension (with or without its point), or -1.
    int32_t FindSysIconIndex(std::u16string_view extension);
    // Caches the index unless the extension has one already; the index that is cached, or -1.
    int32_t AddSysIconIndex(std::u16string_view extension, int32_t index);
    // The icon index of a path's extension; -1 for a path without extension.
    int32_t GetSysIconIndex(std::u16string_view path);

    // "." + extension + ".large"; empty for an empty extension.
    static std::u16string MakeKey(std::u16string_view extension);

private:
    TwkTypeNameServer* typeNames_;
    MimeLookup lookup_;
    libqz::qzRefPtr<libqz::qzMutex> mutex_;
    std::map<std::u16string, int32_t> cache_;
};

class TwkTypeNameServer {
public:
    TwkTypeNameServer();
    ~TwkTypeNameServer();
    TwkTypeNameServer(const TwkTypeNameServer&) = delete;
    TwkTypeNameServer& operator=(const TwkTypeNameServer&) = delete;

    // Start-up step; the lock is made by the constructor, so this cannot fail.
    bool Init();
    // The type name of the path's extension, empty until the icon of that extension was asked.
    std::u16string Find(std::u16string_view path);
    // Remembers the type name of the path's extension unless one is known.
    void Add(std::u16string_view path, std::u16string_view typeName);
    // Shut-down step: forgets every name.
    void Clear();

private:
    libqz::qzRefPtr<libqz::qzMutex> mutex_;
    std::map<std::u16string, std::u16string> names_;
};

}  // namespace twk
