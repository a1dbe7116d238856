#pragma once
// Image lists without pixels: an indexed list of icon theme names at one size with a stored
// background colour. The views make the pixmaps on the UI thread (QIcon::fromTheme of the name at
// the list's size); everything below the views only hands out and keeps indexes.
//
// The system image lists are process-wide: one table of icon names gives every name one stable
// index, shared by the small (16 x 16) and the large (32 x 32) list, as the shell's lists share
// their indexes. Each of the two keeps its own background colour. Any thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

// "No background colour": the icon is drawn transparently.
inline constexpr uint32_t kClrNone = 0xFFFFFFFF;

// A list's background colour (0x00BBGGRR or kClrNone), readable and settable from any thread.
class ImageListBkColor {
public:
    uint32_t Get() const;
    // Sets the colour and gives the previous one.
    uint32_t Set(uint32_t color);

private:
    mutable std::mutex lock_;
    uint32_t color_ = kClrNone;
};

class ImageList {
public:
    explicit ImageList(int size) : size_(size) {}
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    // The edge of every image in pixels.
    int Size() const { return size_; }
    // Appends the icon and gives its index.
    int32_t Add(std::u16string_view iconName);
    // The icon name at the index, empty outside the list.
    std::u16string NameAt(int32_t index) const;
    int32_t Count() const;
    void Clear();

    uint32_t GetBkColor() const { return bkColor_.Get(); }
    // Sets the colour (0x00BBGGRR or kClrNone) and gives the previous one.
    uint32_t SetBkColor(uint32_t color) { return bkColor_.Set(color); }

private:
    const int size_;
    mutable std::mutex lock_;
    std::vector<std::u16string> names_;
    ImageListBkColor bkColor_;
};

class SystemImageList {
public:
    static SystemImageList& Small();
    static SystemImageList& Large();
    SystemImageList(const SystemImageList&) = delete;
    SystemImageList& operator=(const SystemImageList&) = delete;

    int Size() const { return size_; }

    // The shared table of names: one index per name, never reused or changed.
    static int32_t IndexOf(std::u16string_view iconName);
    static std::u16string NameAt(int32_t index);
    static int32_t Count();

    // The index of the generic file icon (the type of a ".bin" file, application/octet-stream) and of
    // the folder icon (inode/directory), from the shared MIME database and the icon theme names.
    static int32_t GenericFileIconIndex();
    static int32_t FolderIconIndex();

    uint32_t GetBkColor() const { return bkColor_.Get(); }
    uint32_t SetBkColor(uint32_t color) { return bkColor_.Set(color); }

private:
    explicit SystemImageList(int size) : size_(size) {}

    const int size_;
    ImageListBkColor bkColor_;
};

}  // namespace platform::shell
