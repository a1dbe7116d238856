/*
 * Reads a text file into a list of lines. Load takes the requested encoding or detects one from
 * the first bytes, then runs one of two paths: ConvertLines decodes through the character-set
 * converter, and SplitUtf16Le pairs the bytes directly. Both pull blocks from a ChunkReader and
 * push code units into a LineSplitter, so line breaks are found after decoding and may fall
 * between blocks. If conversion cannot be used, Load falls back until the direct path gives a
 * result.
 */
#include "tool/TwkTextLoader.h"

#include "charset/Charset.h"
#include "platform/fs/file.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <filesystem>

namespace twk {

namespace {

using libtwk_iconv::Converter;

constexpr size_t kChunk = 1024;
// Holds 3072 code units, three for each byte of a full 1024-byte chunk.
constexpr size_t kOutputBytes = 6144;
constexpr size_t kDetectBytes = 4096;
constexpr char16_t kReplacement = 0xFFFD;

// Splits code units into lines; the memory of a CR runs across calls.
class LineSplitter {
public:
    LineSplitter(TwkTextLines& lines, int32_t& lineEnd) : lines_(lines), lineEnd_(lineEnd) {}

    // A CR ends the line at once, and an LF right after it only changes the recorded kind. For
    // "a\r\nb" the CR stores "a", the LF turns kCr into kCrLf, and "b" stays in the current line.
    // With mixed breaks, the last one decides lineEnd_.
    void Add(const char16_t* units, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const char16_t c = units[i];
            if (c == u'\r') {
                lines_.push_back(current_);
                current_.clear();
                lineEnd_ = TwkTextLoader::kCr;
            } else if (c == u'\n') {
                if (previous_ == u'\r') {
                    lineEnd_ = TwkTextLoader::kCrLf;
                } else {
                    lines_.push_back(current_);
                    current_.clear();
                    lineEnd_ = TwkTextLoader::kLf;
                }
            } else {
                current_ += c;
            }
            previous_ = c;
        }
    }
    // The text after the last break, which Add never stores; the caller has to append it.
    const std::u16string& Current() const { return current_; }

private:
    TwkTextLines& lines_;
    int32_t& lineEnd_;
    std::u16string current_;
    char16_t previous_ = 0;
};

// Positioned reads of the first `total` bytes; a read that comes back short (the file shrank)
// ends the input.
class ChunkReader {
public:
    ChunkReader(platform::File& file, uint64_t total) : file_(file), total_(total) {}
    // Appends up to count bytes at the read position to out; the number appended.
    size_t ReadMore(std::string& out, size_t count)
    {
        if (done_ || offset_ >= total_) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, total_ - offset_));
        const size_t old = out.size();
        out.resize(old + count);
        const int64_t got = file_.ReadAt(out.data() + old, count, static_cast<int64_t>(offset_));
        const size_t n = got > 0 ? static_cast<size_t>(got) : 0;
        // Cuts the buffer back to what arrived, so a failed or short read leaves no zero bytes in
        // the text.
        out.resize(old + n);
        offset_ += n;
        if (n < count) done_ = true;
        return n;
    }
    void Skip(uint64_t bytes) { offset_ = std::min(total_, offset_ + bytes); }
    bool AtEnd() const { return done_ || offset_ >= total_; }

private:
    platform::File& file_;
    uint64_t total_;
    uint64_t offset_ = 0;
    bool done_ = false;
};

}  // namespace

namespace {

// Converts through the character-set converter; null when the converter cannot be used.
std::shared_ptr<TwkTextLines> ConvertLines(platform::File& file, uint64_t total, int32_t encoding, const std::string& head,
                                           int32_t& lineEnd)
{
    Converter converter(encoding);
    if (!converter.IsOpen()) return nullptr;
    auto lines = std::make_shared<TwkTextLines>();
    LineSplitter splitter(*lines, lineEnd);
    ChunkReader reader(file, total);

    const int bom = libtwk_iconv::DetectBom(head.data(), std::min(head.size(), kChunk));
    // The mark is skipped only when it belongs to the encoding in use: two bytes for UTF-16, three
    // for UTF-8. Otherwise those bytes are decoded like the rest.
    if ((encoding == libtwk_iconv::kUtf16Le || encoding == libtwk_iconv::kUtf16Be) && bom == encoding) reader.Skip(2);
    else if (encoding == libtwk_iconv::kUtf8 && bom == libtwk_iconv::kUtf8) reader.Skip(3);

    char16_t output[kOutputBytes / sizeof(char16_t)];
    std::string input;  // the unconverted rest of the last chunk and the next chunk
    size_t start = 0;
    const auto emit = [&](size_t outLeft) { splitter.Add(output, (kOutputBytes - outLeft) / sizeof(char16_t)); };
    for (;;) {
        // Refilled while less than a full chunk is unconverted. With 1000 bytes left, another 1024
        // make 2024, of which the next round offers the first 1024; the buffer thus stays below
        // 2048 bytes.
        if (input.size() - start < kChunk && !reader.AtEnd()) {
            input.erase(0, start);
            start = 0;
            reader.ReadMore(input, kChunk);
        }
        if (start >= input.size()) break;
        size_t inLeft = std::min(input.size() - start, kChunk);
        const size_t inBefore = inLeft;
        size_t outLeft = kOutputBytes;
        const int r = converter.Convert(input.data() + start, output, &outLeft, &inLeft);
        if (r == Converter::kFailed) return nullptr;
        emit(outLeft);
        // The converter lowers inLeft by what it consumed, so the difference moves start to the
        // first unread byte.
        start += inBefore - inLeft;
        if (r == Converter::kIncomplete) {
            // Cut by the chunk: wait for more bytes; cut by the end of the text: one replacement.
            if (!reader.AtEnd() || input.size() - start > inLeft) continue;
            splitter.Add(&kReplacement, 1);
            break;
        }
        // One byte is given up for one replacement character, which also keeps the loop moving
        // when the converter makes no progress. In UTF-8 the bytes 41 FF 42 give "A", U+FFFD and
        // "B".
        if (r == Converter::kInvalid || (inLeft == inBefore && outLeft == kOutputBytes)) {
            splitter.Add(&kReplacement, 1);
            ++start;
        }
    }
    // A stateful decoder (ISO-2022-JP, UTF-7) hands over what it still holds.
    size_t outLeft = kOutputBytes, none = 0;
    if (converter.Convert(nullptr, output, &outLeft, &none) == Converter::kOk) emit(outLeft);
    // Added even when empty: a text ending in a line break gets an empty last line, and the list
    // always has at least one.
    lines->push_back(splitter.Current());
    return lines;
}

std::shared_ptr<TwkTextLines> SplitUtf16Le(platform::File& file, uint64_t total, const std::string& head, int32_t& lineEnd)
{
    auto lines = std::make_shared<TwkTextLines>();
    LineSplitter splitter(*lines, lineEnd);
    ChunkReader reader(file, total);
    if (libtwk_iconv::DetectBom(head.data(), head.size()) != 0) reader.Skip(2);
    std::string input;
    char16_t units[kChunk / 2];
    // At most one odd byte is carried over, and the read is shortened by it, so input never
    // exceeds 1024 bytes and fits the 512 units. The second condition handles a pair still waiting
    // when nothing more arrives.
    while (reader.ReadMore(input, kChunk - input.size()) > 0 || input.size() >= 2) {
        const size_t count = input.size() / 2;
        for (size_t i = 0; i < count; ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(input[2 * i]) |
                                             (static_cast<unsigned char>(input[2 * i + 1]) << 8));
        splitter.Add(units, count);
        input.erase(0, count * 2);  // an odd last byte waits for its partner or is ignored
    }
    // Unlike ConvertLines, no empty line is added after a final break; the next check still keeps
    // the list from being empty.
    if (!splitter.Current().empty()) lines->push_back(splitter.Current());
    if (lines->empty()) lines->push_back(std::u16string());
    return lines;
}

}  // namespace

std::shared_ptr<TwkTextLines> TwkTextLoader::Load(const std::u16string& path, int32_t requested)
{
    const std::string bytesPath = platform::Utf16ToUtf8(path);
    std::error_code ec;
    // A FIFO or device would block or never end.
    if (path.empty() || !std::filesystem::is_regular_file(bytesPath, ec)) return nullptr;
    platform::File file;
    if (!file.OpenRead(bytesPath)) return nullptr;
    const int64_t size = file.Size();
    if (size <= 0) return nullptr;
    fileSize = static_cast<uint64_t>(size);
    // A limit of 0 means none. With a limit of 1000, a file of 5000 bytes is read up to 1000 and
    // one of 800 completely.
    bytesToRead = (sizeLimit != 0 && fileSize > sizeLimit) ? sizeLimit : fileSize;

    std::string head;
    // Reads are positioned, so this look at the head does not move the start of the later passes.
    ChunkReader(file, std::min<uint64_t>(bytesToRead, kDetectBytes)).ReadMore(head, kDetectBytes);
    if (head.empty()) return nullptr;  // emptied since the size was taken
    encoding = requested != 0 ? requested : libtwk_iconv::DetectEncoding(head.data(), head.size());

    std::shared_ptr<TwkTextLines> lines;
    if (encoding != libtwk_iconv::kUtf16Le) {
        conversionFailed = false;
        lines = ConvertLines(file, bytesToRead, encoding, head, lineEnd);
        if (!lines) {
            conversionFailed = true;
            // Only a detected encoding is retried as UTF-8; a requested one is not replaced. The
            // retry reads from the start into a new list, so lines from the failed attempt are
            // dropped.
            if (requested == 0 && encoding != libtwk_iconv::kUtf8) {
                encoding = libtwk_iconv::kUtf8;
                conversionFailed = false;
                lines = ConvertLines(file, bytesToRead, encoding, head, lineEnd);
                if (!lines) conversionFailed = true;
            }
        }
    }
    // Serves UTF-16LE and is also the last resort after a failed conversion; conversionFailed then
    // stays true to tell the two apart.
    if (!lines) lines = SplitUtf16Le(file, bytesToRead, head, lineEnd);
    return lines;
}

}  // namespace twk
