/*
 * Opens a text file, settles its encoding and indexes where its lines start, so that any line can
 * be read and decoded on demand. Open indexes a first stretch itself and leaves the rest of a
 * longer file to a thread. Scan gathers line starts in batch_, AppendBatchLocked moves them into
 * chunks_ under indexLock_, and published_ tells readers how many lines are ready. Line goes
 * through LoadBlock, which reads the bytes between known starts and caches the decoded block.
 * batch_, pendingCr_ and scanned_ are used by the indexing side alone, without the lock.
 */
#include "ui/viewer/TwkTextDocument.h"

#include "charset/Charset.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace twk {

namespace {

constexpr size_t kDetectBytes = 4096;
constexpr size_t kReadBytes = 1024 * 1024;
constexpr size_t kCachedBlocks = 8;

// Positioned read of up to count bytes, short only at the end of the file (none on an error).
size_t ReadAt(platform::File& file, char* buffer, size_t count, uint64_t offset)
{
    const int64_t n = file.ReadAt(buffer, count, static_cast<int64_t>(offset));
    return n < 0 ? 0 : static_cast<size_t>(n);
}

}  // namespace

TwkTextDocument::~TwkTextDocument()
{
    // Set before joining: IndexRange looks at it between reads, so the wait is about one buffer at
    // most. The thread uses the members, so they may not go before it ends.
    stop_ = true;
    if (indexer_.joinable()) indexer_.join();
}

std::shared_ptr<TwkTextDocument> TwkTextDocument::Open(const std::u16string& path, uint64_t sizeLimit, int32_t encoding)
{
    const std::string bytesPath = platform::Utf16ToUtf8(path);
    std::error_code ec;
    // A FIFO or device would block or never end.
    if (path.empty() || !std::filesystem::is_regular_file(bytesPath, ec)) return nullptr;
    std::shared_ptr<TwkTextDocument> doc(new TwkTextDocument);
    if (!doc->file_.OpenRead(bytesPath)) return nullptr;
    const int64_t size = doc->file_.Size();
    if (size <= 0) return nullptr;
    doc->fileSize_ = static_cast<uint64_t>(size);
    // A limit of 0 means the whole file.
    doc->end_ = (sizeLimit != 0 && doc->fileSize_ > sizeLimit) ? sizeLimit : doc->fileSize_;

    std::string head(static_cast<size_t>(std::min<uint64_t>(doc->end_, kDetectBytes)), '\0');
    head.resize(ReadAt(doc->file_, head.data(), head.size(), 0));
    if (head.empty()) return nullptr;  // emptied since the size was taken

    using namespace libtwk_iconv;
    // An encoding given by the caller skips detection; a code without a name falls back to UTF-8.
    int32_t code = encoding != 0 ? encoding : DetectEncoding(head.data(), head.size());
    if (!GetEncodingName(code)) code = kUtf8;
    const int bom = DetectBom(head.data(), head.size());
    if (code == kUtf16Le || code == kUtf16Be) {
        doc->unit_ = 2;
        doc->bigEndian_ = code == kUtf16Be;
        // The mark is skipped only when it agrees with the chosen encoding; otherwise it stays
        // part of the text.
        if (bom == code) doc->begin_ = 2;
        // Drops an odd last byte so that only whole units remain: begin_ 2 and end_ 9 give end_ 8.
        doc->end_ = std::max(doc->begin_, doc->end_ - ((doc->end_ - doc->begin_) & 1));
    } else {
        if (code == kUtf8 && bom == kUtf8) doc->begin_ = 3;
        doc->converter_ = std::make_unique<Converter>(code);
        if (!doc->converter_->IsOpen()) {
            code = kUtf8;
            doc->converter_ = std::make_unique<Converter>(code);
        }
    }
    doc->encoding_ = code;
    doc->begin_ = std::min(doc->begin_, doc->end_);

    // The first line starts here whether or not a line end follows, so a document has at least one
    // line.
    doc->batch_.push_back(doc->begin_);
    doc->scanned_ = doc->begin_;
    // Done on the calling thread, so the first lines are there when Open returns; short files
    // finish without a thread.
    doc->IndexRange(std::min(doc->end_, doc->begin_ + kFirstIndexBytes));
    if (doc->scanned_ >= doc->end_) doc->Finish();
    else doc->indexer_ = std::thread([d = doc.get()] { d->IndexThread(); });
    return doc;
}

// Adds the offset after each line end in the count bytes that lie at file offset from. LF, CR and
// CR LF each count as one end: "a\r\nb" at offset 100 adds 103.
void TwkTextDocument::Scan(const char* p, size_t count, uint64_t from)
{
    auto& out = batch_;
    if (unit_ == 1) {
        size_t i = 0;
        // The previous buffer ended in CR. An LF here belongs to it, so the line starts after it,
        // otherwise right at from.
        if (pendingCr_ && count > 0) {
            pendingCr_ = false;
            if (p[0] == '\n') i = 1;
            out.push_back(from + i);
        }
        if (!std::memchr(p + i, '\r', count - i)) {
            // The usual case: LF alone.
            while (const void* q = std::memchr(p + i, '\n', count - i)) {
                i = static_cast<size_t>(static_cast<const char*>(q) - p) + 1;
                out.push_back(from + i);
            }
            return;
        }
        for (; i < count; ++i) {
            if (p[i] == '\n') {
                out.push_back(from + i + 1);
            } else if (p[i] == '\r') {
                // Whether an LF follows is known only with the next buffer, or in Finish at the
                // end of the file.
                if (i + 1 == count) pendingCr_ = true;
                else if (p[i + 1] == '\n') out.push_back(from + (++i) + 1);
                else out.push_back(from + i + 1);
            }
        }
        return;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    const int hi = bigEndian_ ? 0 : 1;
    const auto unitAt = [&](size_t i) { return static_cast<char16_t>((b[i + hi] << 8) | b[i + 1 - hi]); };
    size_t i = 0;
    if (pendingCr_ && count >= 2) {
        pendingCr_ = false;
        if (unitAt(0) == u'\n') i = 2;
        out.push_back(from + i);
    }
    for (; i + 1 < count; i += 2) {
        if (b[i + hi] != 0) continue;  // neither CR nor LF
        const char16_t c = unitAt(i);
        if (c == u'\n') {
            out.push_back(from + i + 2);
        } else if (c == u'\r') {
            // No whole unit follows in this buffer: with count 8, the unit at 6 waits while the
            // one at 4 can still look ahead.
            if (i + 3 >= count) pendingCr_ = true;
            else if (unitAt(i + 2) == u'\n') out.push_back(from + (i += 2) + 2);
            else out.push_back(from + i + 2);
        }
    }
}

void TwkTextDocument::IndexRange(uint64_t to)
{
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(kReadBytes, to - scanned_)));
    while (scanned_ < to && !stop_) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), to - scanned_));
        size_t got = ReadAt(file_, buffer.data(), want, scanned_);
        got -= got % unit_;
        Scan(buffer.data(), got, scanned_);
        scanned_ += got;
        if (got < want) {
            // The file shrank: what is left of it is all there is.
            scanned_ = end_;
            // Starts found in this last piece are still in batch_; Finish appends them.
            break;
        }
        // Taken after reading and scanning, so readers wait only for the append.
        std::lock_guard<std::mutex> lock(indexLock_);
        AppendBatchLocked();
        // The last line found may still grow.
        published_.store(starts_ - 1, std::memory_order_release);
    }
}

void TwkTextDocument::AppendBatchLocked()
{
    for (uint64_t start : batch_) {
        if ((starts_ >> kChunkShift) >= chunks_.size()) chunks_.push_back(std::make_unique<uint64_t[]>(size_t(1) << kChunkShift));
        chunks_[starts_ >> kChunkShift][starts_ & ((1u << kChunkShift) - 1)] = start;
        ++starts_;
    }
    batch_.clear();
}

void TwkTextDocument::Finish()
{
    // A CR as the very last unit ends its line, and an empty line follows it.
    if (pendingCr_) batch_.push_back(scanned_);
    pendingCr_ = false;
    std::lock_guard<std::mutex> lock(indexLock_);
    AppendBatchLocked();
    // Nothing can grow any more, so the last line counts too. The count is stored before
    // complete_, the reverse of the order in which LoadBlock reads them.
    published_.store(starts_, std::memory_order_release);
    complete_.store(true, std::memory_order_release);
    completed_.notify_all();
}

void TwkTextDocument::IndexThread()
{
    IndexRange(end_);
    // A stopped scan is never marked complete, as its last line is not final.
    if (!stop_) Finish();
}

bool TwkTextDocument::WaitComplete(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(indexLock_);
    return completed_.wait_for(lock, timeout, [this] { return complete_.load(); });
}

uint64_t TwkTextDocument::StartOf(uint64_t line) const
{
    // The indexer may be enlarging chunks_ at this moment.
    std::lock_guard<std::mutex> lock(indexLock_);
    // The line after the last one starts at end_, which lets callers take the next start as a
    // line's end.
    if (line >= starts_) return end_;
    return chunks_[line >> kChunkShift][line & ((1u << kChunkShift) - 1)];
}

std::u16string TwkTextDocument::Decode(std::string_view bytes, bool atLimit)
{
    if (unit_ == 1) return libtwk_iconv::ToWide(*converter_, bytes, !atLimit);
    std::u16string out(bytes.size() / 2, u'\0');
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const int hi = bigEndian_ ? 0 : 1;
    // Built byte by byte, whatever the machine's own order: little-endian 41 30 gives 0x3041.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>((b[2 * i + hi] << 8) | b[2 * i + 1 - hi]);
    // Half of a surrogate pair cut by the limit.
    if (atLimit && !out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) out.pop_back();
    return out;
}

// first must be a multiple of kBlockLines and below LineCount(), or the subtraction for count
// wraps; Line sees to both.
TwkTextDocument::Block& TwkTextDocument::LoadBlock(uint64_t first)
{
    // Completion first: once complete, the count read after it is the final one.
    const bool complete = IsComplete();
    const uint64_t lines = LineCount();
    const uint64_t count = std::min(kBlockLines, lines - first);
    for (Block& block : blocks_) {
        // The count is compared too: a block cached with 40 lines during indexing no longer
        // matches once 90 are known.
        if (block.first == first && block.count == count) {
            block.used = ++clock_;
            return block;
        }
    }
    Block* slot;
    if (blocks_.size() < kCachedBlocks) {
        slot = &blocks_.emplace_back();
    } else {
        // With all slots in use, the block unused for longest is overwritten.
        slot = &*std::min_element(blocks_.begin(), blocks_.end(), [](const Block& a, const Block& b) { return a.used < b.used; });
    }
    slot->first = first;
    slot->count = count;
    slot->used = ++clock_;
    slot->lines.assign(count, std::u16string());

    // One more than the lines, since each line ends where the next starts.
    std::vector<uint64_t> starts(count + 1);
    for (uint64_t k = 0; k <= count; ++k) starts[k] = StartOf(first + k);
    const bool lastLineOfDocument = complete && first + count == lines;
    starts[count] = lastLineOfDocument ? end_ : std::min(starts[count], end_);
    std::string bytes(static_cast<size_t>(starts[count] - starts[0]), '\0');
    bytes.resize(ReadAt(file_, bytes.data(), bytes.size(), starts[0]));
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t from = starts[k] - starts[0];
        if (from >= bytes.size()) break;  // the file shrank
        uint64_t to = std::min<uint64_t>(starts[k + 1] - starts[0], bytes.size());
        to -= (to - from) % unit_;
        // Strip the line end.
        const auto unitBefore = [&](uint64_t at) -> char16_t {
            if (unit_ == 1) return static_cast<unsigned char>(bytes[at - 1]);
            const auto hiByte = static_cast<unsigned char>(bytes[at - (bigEndian_ ? 2 : 1)]);
            const auto loByte = static_cast<unsigned char>(bytes[at - (bigEndian_ ? 1 : 2)]);
            return static_cast<char16_t>((hiByte << 8) | loByte);
        };
        // LF goes before CR, so "a\r\n" shrinks from 3 bytes to 2, then to 1.
        if (to > from && unitBefore(to) == u'\n') to -= unit_;
        if (to > from && unitBefore(to) == u'\r') to -= unit_;
        // Only the last line can be cut by the size limit, so only there may a broken character be
        // expected.
        const bool atLimit = lastLineOfDocument && k + 1 == count && end_ < fileSize_;
        slot->lines[k] = Decode(std::string_view(bytes).substr(from, to - from), atLimit);
    }
    return *slot;
}

// The reference points into the block cache, so a later call may overwrite it. The cache and the
// converter have no lock; lines must be read by one thread at a time.
const std::u16string& TwkTextDocument::Line(uint64_t i)
{
    if (i >= LineCount()) return empty_;
    const uint64_t first = i - i % kBlockLines;
    return LoadBlock(first).lines[i - first];
}

}  // namespace twk
