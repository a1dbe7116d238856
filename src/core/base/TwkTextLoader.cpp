#include "core/base/TwkTextLoader.h"

#include "charset/Charset.h"
#include "platform/fs/file.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace twk {

namespace {

using libtwk_iconv::Converter;

// The converter is fed large pieces: each step takes the converter library's lock and a call.
constexpr size_t kChunk = 64 * 1024;
// Every supported encoding gives at most one UTF-16 unit per input byte.
constexpr size_t kOutputUnits = kChunk + 16;
// Raw reads (UTF-8 and UTF-16LE, which need no converter).
constexpr size_t kReadBytes = 1024 * 1024;
constexpr size_t kDetectBytes = 4096;
constexpr char16_t kReplacement = 0xFFFD;

// Splits code units into lines; the memory of a CR runs across calls. Runs between line ends are
// appended whole.
class LineSplitter {
public:
    LineSplitter(TwkTextLines& lines, int32_t& lineEnd) : lines_(lines), lineEnd_(lineEnd) {}

    void Add(const char16_t* units, size_t count)
    {
        size_t start = 0;
        for (size_t i = 0; i < count; ++i) {
            const char16_t c = units[i];
            if (c > u'\r' || (c != u'\r' && c != u'\n')) continue;
            if (i > start) {
                lines_.Append(units + start, i - start);
                Text();
            }
            start = i + 1;
            if (c == u'\r') Cr();
            else Lf();
        }
        if (start < count) {
            lines_.Append(units + start, count - start);
            Text();
        }
    }
    // For a reader that finds the line ends itself and appends to the lines: text came, a CR, an LF.
    void Text() { previousCr_ = false; }
    void Cr()
    {
        lines_.EndLine();
        lineEnd_ = TwkTextLoader::kCr;
        previousCr_ = true;
    }
    void Lf()
    {
        if (previousCr_) {
            lineEnd_ = TwkTextLoader::kCrLf;  // the line was already ended by the CR
        } else {
            lines_.EndLine();
            lineEnd_ = TwkTextLoader::kLf;
        }
        previousCr_ = false;
    }
    // Ends the text: the open line is kept as it is.
    void Finish() { lines_.EndLine(); }
    void FinishIfNotEmpty()
    {
        if (lines_.OpenUnits() != 0) Finish();
    }

private:
    TwkTextLines& lines_;
    int32_t& lineEnd_;
    bool previousCr_ = false;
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

// ---- UTF-8 without the converter

// Decodes [p, end) into out (room for end - p units); an invalid byte becomes U+FFFD and decoding
// goes on after it. Stops before a sequence cut by `end` when `cutMayContinue`, else that sequence
// is invalid too. Returns the units written; `p` is left where decoding stopped.
size_t DecodeUtf8(const unsigned char*& p, const unsigned char* end, char16_t* out, bool cutMayContinue)
{
    char16_t* o = out;
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL) break;
            for (int i = 0; i < 8; ++i) o[i] = p[i];
            o += 8;
            p += 8;
        }
        if (p >= end) break;
        if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        const int n = libtwk_iconv::Utf8SequenceAt(p, end);
        if (n < 0 && cutMayContinue) break;
        if (n <= 0) {
            *o++ = kReplacement;
            ++p;
            continue;
        }
        uint32_t cp = n == 2 ? (p[0] & 0x1Fu) : n == 3 ? (p[0] & 0x0Fu)
                                                       : (p[0] & 0x07u);
        for (int i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3Fu);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
        p += n;
    }
    return static_cast<size_t>(o - out);
}

// Appends the decoded bytes [p, end) to the open line.
void AppendUtf8(TwkTextLines& lines, const unsigned char*& p, const unsigned char* end, bool cutMayContinue)
{
    if (p == end) return;
    lines.Added(DecodeUtf8(p, end, lines.Room(static_cast<size_t>(end - p)), cutMayContinue));
}

// The first CR or LF in [p, end), or end.
const unsigned char* FindLineEnd(const unsigned char* p, const unsigned char* end)
{
    const auto* lf = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const unsigned char* stop = lf ? lf : end;
    const auto* cr = static_cast<const unsigned char*>(std::memchr(p, '\r', static_cast<size_t>(stop - p)));
    return cr ? cr : stop;
}

// UTF-8 read in large pieces and decoded line by line straight into the lines: CR and LF are single
// bytes in UTF-8, so lines are found in the bytes. Gives what the converter gives for the same bytes.
std::shared_ptr<TwkTextLines> SplitUtf8(platform::File& file, uint64_t total, const std::string& head, int32_t& lineEnd)
{
    auto lines = std::make_shared<TwkTextLines>();
    LineSplitter splitter(*lines, lineEnd);
    ChunkReader reader(file, total);
    if (libtwk_iconv::DetectBom(head.data(), std::min<size_t>(head.size(), 1024)) == libtwk_iconv::kUtf8) reader.Skip(3);
    std::string input;
    for (;;) {
        reader.ReadMore(input, kReadBytes);
        const bool last = reader.AtEnd();
        const auto* p = reinterpret_cast<const unsigned char*>(input.data());
        const auto* end = p + input.size();
        while (p < end) {
            const unsigned char* stop = FindLineEnd(p, end);
            if (p < stop) splitter.Text();
            // A sequence cut by a line end is invalid; one cut by the end of this piece may go on
            // in the next piece (at the end of the text it becomes one U+FFFD, below).
            AppendUtf8(*lines, p, stop, stop == end);
            if (p < stop) break;  // the start of a sequence that goes on in the next piece
            if (stop == end) break;
            if (*stop == '\r') splitter.Cr();
            else splitter.Lf();
            p = stop + 1;
        }
        const size_t used = static_cast<size_t>(p - reinterpret_cast<const unsigned char*>(input.data()));
        if (last) {
            if (used < input.size()) lines->Append(&kReplacement, 1);  // cut by the end of the text
            break;
        }
        input.erase(0, used);
    }
    splitter.Finish();
    return lines;
}

// Converts through the character-set converter; null when the converter cannot be used.
std::shared_ptr<TwkTextLines> ConvertLines(platform::File& file, uint64_t total, int32_t encoding, const std::string& head,
                                           int32_t& lineEnd)
{
    Converter converter(encoding);
    if (!converter.IsOpen()) return nullptr;
    auto lines = std::make_shared<TwkTextLines>();
    LineSplitter splitter(*lines, lineEnd);
    ChunkReader reader(file, total);

    const int bom = libtwk_iconv::DetectBom(head.data(), std::min<size_t>(head.size(), 1024));
    if ((encoding == libtwk_iconv::kUtf16Le || encoding == libtwk_iconv::kUtf16Be) && bom == encoding) reader.Skip(2);

    constexpr size_t kOutputBytes = kOutputUnits * sizeof(char16_t);
    std::vector<char16_t> output(kOutputUnits);
    std::string input;  // the unconverted rest of the last chunk and the next chunk
    size_t start = 0;
    const auto emit = [&](size_t outLeft) { splitter.Add(output.data(), (kOutputBytes - outLeft) / sizeof(char16_t)); };
    for (;;) {
        if (input.size() - start < kChunk && !reader.AtEnd()) {
            input.erase(0, start);
            start = 0;
            reader.ReadMore(input, kChunk);
        }
        if (start >= input.size()) break;
        size_t inLeft = std::min(input.size() - start, kChunk);
        const size_t inBefore = inLeft;
        size_t outLeft = kOutputBytes;
        const int r = converter.Convert(input.data() + start, output.data(), &outLeft, &inLeft);
        if (r == Converter::kFailed) return nullptr;
        emit(outLeft);
        start += inBefore - inLeft;
        if (r == Converter::kIncomplete) {
            // Cut by the chunk: wait for more bytes; cut by the end of the text: one replacement.
            if (!reader.AtEnd() || input.size() - start > inLeft) continue;
            splitter.Add(&kReplacement, 1);
            break;
        }
        if (r == Converter::kInvalid || (inLeft == inBefore && outLeft == kOutputBytes)) {
            splitter.Add(&kReplacement, 1);
            ++start;
        }
    }
    // A stateful decoder (ISO-2022-JP, UTF-7) hands over what it still holds.
    size_t outLeft = kOutputBytes, none = 0;
    if (converter.Convert(nullptr, output.data(), &outLeft, &none) == Converter::kOk) emit(outLeft);
    splitter.Finish();
    return lines;
}

std::shared_ptr<TwkTextLines> SplitUtf16Le(platform::File& file, uint64_t total, const std::string& head, int32_t& lineEnd)
{
    auto lines = std::make_shared<TwkTextLines>();
    LineSplitter splitter(*lines, lineEnd);
    ChunkReader reader(file, total);
    if (libtwk_iconv::DetectBom(head.data(), head.size()) != 0) reader.Skip(2);
    std::string input;
    std::vector<char16_t> units(kReadBytes / 2 + 1);
    while (reader.ReadMore(input, kReadBytes) > 0 || input.size() >= 2) {
        const size_t count = input.size() / 2;
        for (size_t i = 0; i < count; ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(input[2 * i]) |
                                             (static_cast<unsigned char>(input[2 * i + 1]) << 8));
        splitter.Add(units.data(), count);
        input.erase(0, count * 2);  // an odd last byte waits for its partner or is ignored
    }
    splitter.FinishIfNotEmpty();
    if (lines->empty()) lines->EndLine();
    return lines;
}

}  // namespace

std::u16string_view TwkTextLines::at(size_t i) const
{
    if (i >= count_) throw std::out_of_range("TwkTextLines::at");
    return (*this)[i];
}

char16_t* TwkTextLines::Room(size_t units)
{
    char16_t* const end = line_ + open_;
    if (units <= static_cast<size_t>(textEnd_ - end)) return end;
    // The open line moves to a new piece with room for what comes; a piece that held nothing but
    // the open line goes. Doubling keeps the copies of a very long line linear in its length.
    const size_t size = std::max(kTextUnits, 2 * (open_ + units));
    auto piece = std::make_unique_for_overwrite<char16_t[]>(size);
    if (open_ != 0) std::memcpy(piece.get(), line_, open_ * sizeof(char16_t));
    if (!text_.empty() && line_ == text_.back().get()) text_.back() = std::move(piece);
    else text_.push_back(std::move(piece));
    line_ = text_.back().get();
    textEnd_ = line_ + size;
    return line_ + open_;
}

void TwkTextLines::Append(const char16_t* units, size_t count)
{
    if (count == 0) return;
    std::memcpy(Room(count), units, count * sizeof(char16_t));
    open_ += count;
}

void TwkTextLines::EndLine()
{
    if ((count_ & kIndexMask) == 0) index_.push_back(std::make_unique_for_overwrite<Span[]>(kIndexMask + 1));
    // An empty line points nowhere: the piece it would point into may be replaced (above).
    index_.back()[count_ & kIndexMask] = open_ != 0 ? Span{line_, open_} : Span{nullptr, 0};
    ++count_;
    line_ += open_;
    open_ = 0;
}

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
    bytesToRead = (sizeLimit != 0 && fileSize > sizeLimit) ? sizeLimit : fileSize;

    std::string head;
    ChunkReader(file, std::min<uint64_t>(bytesToRead, kDetectBytes)).ReadMore(head, kDetectBytes);
    if (head.empty()) return nullptr;  // emptied since the size was taken
    encoding = requested != 0 ? requested : libtwk_iconv::DetectEncoding(head.data(), head.size());

    std::shared_ptr<TwkTextLines> lines;
    if (encoding == libtwk_iconv::kUtf8) {
        conversionFailed = false;
        lines = SplitUtf8(file, bytesToRead, head, lineEnd);
    } else if (encoding != libtwk_iconv::kUtf16Le) {
        conversionFailed = false;
        lines = ConvertLines(file, bytesToRead, encoding, head, lineEnd);
        if (!lines) {
            conversionFailed = true;
            if (requested == 0 && encoding != libtwk_iconv::kUtf8) {
                encoding = libtwk_iconv::kUtf8;
                conversionFailed = false;
                lines = SplitUtf8(file, bytesToRead, head, lineEnd);
            }
        }
    }
    if (!lines) lines = SplitUtf16Le(file, bytesToRead, head, lineEnd);
    return lines;
}

}  // namespace twk
