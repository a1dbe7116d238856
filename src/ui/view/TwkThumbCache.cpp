/*
 * Keeps decoded thumbnails in a list ordered by use, with a map from key to list node for lookup.
 * Picture and PictureSize both go through Find, which decodes when no entry fits the blob and
 * leaves the entry at the front. Account has to follow a change of an entry's images, so that
 * bytes_ stays the sum over the entries and Trim can hold the budget.
 */
#include "ui/view/TwkThumbCache.h"

#include "core/base/TwkUtil_Image.h"
#include "platform/image/image_kit.h"

namespace twk {

namespace {

// The id fills the high half and the number the low one, so different pairs never share a key: 1
// and 2 give 0x100000002.
uint64_t Key(uint32_t itemId, uint32_t number) { return (uint64_t{itemId} << 32) | number; }

size_t ImageBytes(const QImage& image) { return image.isNull() ? 0 : static_cast<size_t>(image.sizeInBytes()); }

// The blob's picture, or null when it is refused.
QImage Decode(const libqz::qzValue& blob)
{
    if (blob.GetKind() != libqz::qzValue::kBlob || blob.GetSize() > TwkThumbCache::kMaxBlobBytes) return {};
    QByteArray jpeg;
    if (!util::ReadThumbBlob(blob, jpeg)) return {};
    QImage picture = platform::image::ReadWithin(jpeg, "jpg", QSize(TwkThumbCache::kMaxSide, TwkThumbCache::kMaxSide));
    // Painted onto the views' opaque buffers as they are, without a conversion per paint.
    if (!picture.isNull() && picture.format() != QImage::Format_RGB32) picture = picture.convertToFormat(QImage::Format_RGB32);
    return picture;
}

}  // namespace

// Never returns null, even for a refused blob. The pointer is good until its entry is replaced or
// trimmed, so use it before the next Find.
TwkThumbCache::Entry* TwkThumbCache::Find(uint32_t itemId, uint32_t number, const libqz::qzValue& blob)
{
    const uint64_t key = Key(itemId, number);
    auto found = entries_.find(key);
    if (found != entries_.end()) {
        Entry& entry = *found->second;
        // The same blob (the entry holds it, so its bytes cannot have been reused for another).
        if (entry.blob.GetBlob() == blob.GetBlob() && entry.blob.GetSize() == blob.GetSize()) {
            // Splicing relinks the node without copying it, so the iterator stored in entries_
            // stays valid.
            order_.splice(order_.begin(), order_, found->second);
            return &entry;
        }
        bytes_ -= entry.bytes;
        // The list node goes first, because its iterator is read from the map entry erased next.
        order_.erase(found->second);
        entries_.erase(found);
    }
    ++decodes_;
    order_.push_front(Entry{});
    Entry& entry = order_.front();
    entry.key = key;
    entry.blob = blob;
    entry.picture = Decode(blob);
    entries_.emplace(key, order_.begin());
    Account(entry);
    Trim();
    return &order_.front();
}

void TwkThumbCache::Account(Entry& entry)
{
    // Taking off the old charge first lets this run again after scaling: an entry growing from 100
    // to 150 moves a total of 500 to 400, then 550.
    bytes_ -= entry.bytes;
    entry.bytes = ImageBytes(entry.picture) + ImageBytes(entry.scaled) + entry.blob.GetSize();
    bytes_ += entry.bytes;
}

void TwkThumbCache::Trim()
{
    // The entry just used stays, whatever its size.
    while (bytes_ > budget_ && order_.size() > 1) {
        Entry& last = order_.back();
        bytes_ -= last.bytes;
        // The key is read from the node, so the map entry goes before the node does.
        entries_.erase(last.key);
        order_.pop_back();
    }
}

QImage TwkThumbCache::Picture(uint32_t itemId, uint32_t number, const libqz::qzValue& blob, QSize size)
{
    Entry* entry = Find(itemId, number, blob);
    if (entry->picture.isNull()) return {};
    if (!size.isValid() || size == entry->picture.size() || size.isEmpty()) return entry->picture;
    // One scaled copy is kept per entry, so asking for two sizes in turn scales again each time.
    if (entry->scaled.size() != size) {
        entry->scaled = entry->picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        Account(*entry);
        Trim();  // never the entry just used
    }
    return entry->scaled;
}

QSize TwkThumbCache::PictureSize(uint32_t itemId, uint32_t number, const libqz::qzValue& blob)
{
    const Entry* entry = Find(itemId, number, blob);
    return entry->picture.isNull() ? QSize() : entry->picture.size();
}

void TwkThumbCache::Clear()
{
    entries_.clear();
    order_.clear();
    bytes_ = 0;
}

}  // namespace twk
