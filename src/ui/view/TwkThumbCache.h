#pragma once
// The decoded thumbnails a picture view paints from: each stored thumbnail blob is decoded once and
// kept (with the picture at the size last drawn), so painting and scrolling never decode. Entries
// are found by item id and thumbnail number and hold the blob they were made from: a blob that
// changed (a thumbnail made again) is decoded anew. The cache is bounded by the bytes of its
// pictures; the least recently drawn entries go first.
//
// The blobs come from files of anywhere: a blob larger than kMaxBlobBytes, or whose JPEG declares a
// picture larger than kMaxSide on a side, is refused unread, and so is one that does not decode.
// A refusal is remembered as well, so a bad blob is looked at once.
//
// User-interface thread only.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "libqz/qzValue.h"

namespace twk {

class TwkThumbCache {
public:
    static constexpr uint32_t kMaxBlobBytes = 8u << 20;
    static constexpr int kMaxSide = 2048;
    static constexpr size_t kDefaultBudget = size_t{64} << 20;

    explicit TwkThumbCache(size_t budgetBytes = kDefaultBudget) : budget_(budgetBytes) {}

    // The picture of the blob at `size` (its own size when invalid), decoded on the first call for
    // that blob and scaled with smooth filtering on the first call for that size. A null image when
    // the blob is refused.
    QImage Picture(uint32_t itemId, uint32_t number, const libqz::qzValue& blob, QSize size = {});
    // The decoded picture's own size, or an invalid size when the blob is refused.
    QSize PictureSize(uint32_t itemId, uint32_t number, const libqz::qzValue& blob);

    void Clear();
    size_t Count() const { return entries_.size(); }
    size_t Bytes() const { return bytes_; }
    // How many blobs were decoded (or refused) so far.
    uint64_t Decodes() const { return decodes_; }

private:
    struct Entry {
        uint64_t key = 0;
        libqz::qzValue blob;  // held: its bytes' address tells the blob apart while it lives
        QImage picture;       // null: refused
        QImage scaled;        // the picture at the size last drawn, when that is not its own
        size_t bytes = 0;
    };
    Entry* Find(uint32_t itemId, uint32_t number, const libqz::qzValue& blob);
    void Account(Entry& entry);
    void Trim();

    size_t budget_;
    size_t bytes_ = 0;
    uint64_t decodes_ = 0;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<uint64_t, std::list<Entry>::iterator> entries_;
};

}  // namespace twk
