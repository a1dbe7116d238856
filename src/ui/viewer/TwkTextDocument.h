#pragma once
// The text of the file the text viewer shows, read through a window instead of whole.
//
// Opening detects the encoding from the first 4096 bytes (or takes the one asked for) and finds the
// line starts of the first part of the file at once; a thread of the document finds the rest, so a
// file of any size opens at once and its memory is its line index (8 bytes a line) and a few
// decoded blocks of lines. Lines end at CR, LF or CR LF; the text after the last line end is one
// more line (empty when the file ends with a line end). The bytes CR and LF never occur inside a
// character of the byte encodings (Shift_JIS, EUC-JP, ISO-2022-JP, UTF-8, UTF-7); UTF-16 is scanned
// by code units.
//
// Lines are decoded on demand, 256 lines at a time, by positioned reads: a file that shrinks while
// shown gives shorter or empty lines, never a fault. With a size limit only the first bytes are
// shown; a character cut by the limit is left out rather than shown as a replacement.
//
// The line count grows while the index is built (LineCount, IsComplete); the lines already counted
// never change. Everything but the index thread runs on the thread that opened the document.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/file.h"

namespace libtwk_iconv {
class Converter;
}

namespace twk {

class TwkTextDocument {
public:
    // Lines decoded together and kept together.
    static constexpr uint64_t kBlockLines = 256;
    // Bytes indexed before Open returns (the first screen needs no more).
    static constexpr uint64_t kFirstIndexBytes = 256 * 1024;

    ~TwkTextDocument();
    TwkTextDocument(const TwkTextDocument&) = delete;
    TwkTextDocument& operator=(const TwkTextDocument&) = delete;

    // Null when the path is no regular file, cannot be read or is empty. sizeLimit 0: no limit.
    // encoding 0 detects; 1-7 as the character-set converter numbers them.
    static std::shared_ptr<TwkTextDocument> Open(const std::u16string& path, uint64_t sizeLimit, int32_t encoding);

    int32_t Encoding() const { return encoding_; }
    uint64_t FileSize() const { return fileSize_; }
    // The bytes shown: the file size, or the limit when the file is larger.
    uint64_t BytesShown() const { return end_; }

    // The lines counted so far (at least 1 once complete; 0 while the first line end is not found).
    uint64_t LineCount() const { return published_.load(std::memory_order_acquire); }
    bool IsComplete() const { return complete_.load(std::memory_order_acquire); }
    // Waits until the index is complete or the time passed; IsComplete().
    bool WaitComplete(std::chrono::milliseconds timeout);

    // Line i without its line end; empty for i not below LineCount(). The reference stays valid
    // until the next call of Line.
    const std::u16string& Line(uint64_t i);

private:
    struct Block {
        uint64_t first = 0;
        uint64_t count = 0;
        uint64_t used = 0;  // recency stamp
        std::vector<std::u16string> lines;
    };

    TwkTextDocument() = default;
    // Scans [from, to) for line ends and records the next line starts. The line end state runs
    // across calls.
    void Scan(const char* bytes, size_t count, uint64_t from);
    void IndexRange(uint64_t to);
    // Moves the starts found into the index (indexLock_ held).
    void AppendBatchLocked();
    void Finish();
    void IndexThread();
    uint64_t StartOf(uint64_t line) const;
    std::u16string Decode(std::string_view bytes, bool atLimit);
    Block& LoadBlock(uint64_t first);

    platform::File file_;
    int32_t encoding_ = 0;
    int unit_ = 1;  // 2 for UTF-16
    bool bigEndian_ = false;
    uint64_t fileSize_ = 0;
    uint64_t begin_ = 0;  // after a byte-order mark
    uint64_t end_ = 0;
    std::unique_ptr<libtwk_iconv::Converter> converter_;

    // The index: the start of every line, in chunks so growing never copies it.
    static constexpr size_t kChunkShift = 16;
    mutable std::mutex indexLock_;
    std::vector<std::unique_ptr<uint64_t[]>> chunks_;
    uint64_t starts_ = 0;  // starts recorded (guarded by indexLock_)
    std::atomic<uint64_t> published_{0};
    std::atomic<bool> complete_{false};
    std::condition_variable completed_;

    // Scanner state (index thread, or the opening thread before it starts).
    uint64_t scanned_ = 0;
    bool pendingCr_ = false;
    std::vector<uint64_t> batch_;

    std::atomic<bool> stop_{false};
    std::thread indexer_;

    std::vector<Block> blocks_;
    uint64_t clock_ = 0;
    std::u16string empty_;
};

using TwkTextDocumentPtr = std::shared_ptr<TwkTextDocument>;

}  // namespace twk
