#pragma once
// Lines of a text file as UTF-16: the encoding detected from the first 4096 bytes or named by the
// caller, the text split at CR, LF and CR LF (a CR LF cut by a chunk boundary is still one line
// end). Lines hold no line ends. UTF-8 and UTF-16LE are decoded here, in large pieces straight into
// the lines; the other encodings go through the character-set converter in 64 KiB chunks.
//
// The file is read with positioned reads into a fixed buffer, never mapped: the grep search loads
// files that other programs may be writing, and a mapped file that shrinks kills the reader. A
// file that shrinks while it is read simply ends early. Sizes are 64-bit throughout.
//
// A byte that is invalid in the encoding becomes U+FFFD and the text after it is kept.
//
// One loader per file and thread: set the limit, Load once, read the fields, drop the loader.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

// The lines of a loaded text. The code units of all lines lie one after another in a few large
// pieces of memory and each line is a view into one of them, so a text of millions of lines is
// built without an allocation per line and freed in a few steps. The lines never change once loaded.
class TwkTextLines {
public:
    TwkTextLines() = default;
    TwkTextLines(const TwkTextLines&) = delete;
    TwkTextLines& operator=(const TwkTextLines&) = delete;

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Line i (below size()) without its line end; valid as long as the lines are.
    std::u16string_view operator[](size_t i) const
    {
        const Span& s = index_[i >> kIndexShift][i & kIndexMask];
        return {s.data, s.size};
    }
    // The same, checked: throws std::out_of_range for i not below size().
    std::u16string_view at(size_t i) const;

    // Building, for the loader: code units go to the open line, which EndLine closes.
    // Room for `units` more units of the open line: where they are to be written; Added then says
    // how many were written there.
    char16_t* Room(size_t units);
    void Added(size_t units) { open_ += units; }
    void Append(const char16_t* units, size_t count);
    size_t OpenUnits() const { return open_; }
    void EndLine();

private:
    // Left uninitialised when a piece of the index is made (a string view would not be).
    struct Span {
        const char16_t* data;
        size_t size;
    };
    // Units a piece of text memory holds at least (a longer line gets a piece of its own size).
    static constexpr size_t kTextUnits = size_t(1) << 20;
    // Lines per piece of the line index.
    static constexpr size_t kIndexShift = 16;
    static constexpr size_t kIndexMask = (size_t(1) << kIndexShift) - 1;

    std::vector<std::unique_ptr<char16_t[]>> text_;
    std::vector<std::unique_ptr<Span[]>> index_;
    size_t count_ = 0;
    char16_t* line_ = nullptr;     // the open line's first unit, in the last piece of text_
    size_t open_ = 0;              // its units so far
    char16_t* textEnd_ = nullptr;  // the end of the last piece of text_
};

class TwkTextLoader {
public:
    enum LineEnd : int32_t { kCrLf = 0,
                             kCr = 1,
                             kLf = 2 };

    // encoding: 0 detects, else an encoding number of the character-set converter (1-7). Null when
    // the file is missing, empty, not a regular file or unreadable.
    std::shared_ptr<TwkTextLines> Load(const std::u16string& path, int32_t encoding);

    uint64_t bytesToRead = 0;  // the file size, or the limit when the file is larger
    uint64_t fileSize = 0;
    uint64_t sizeLimit = 0;  // 0: no limit
    int32_t encoding = 0;    // after Load: the encoding used
    int32_t lineEnd = 0;     // the kind of the last line end met; unchanged without line ends
    bool conversionFailed = false;
};

}  // namespace twk
