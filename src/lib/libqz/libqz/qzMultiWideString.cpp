/*
 * Appends strings to one growing buffer and closes the list with a second NUL on each Add. used_
 * stops before that second NUL, so the next string overwrites it.
 */
#include "libqz/qzMultiWideString.h"

#include <algorithm>
#include <string>

namespace libqz {

qzMultiWideString::~qzMultiWideString() { qzFree(buffer_); }

bool qzMultiWideString::Reserve(size_t capacity)
{
    if (capacity <= capacity_) return true;
    auto* grown = static_cast<char16_t*>(qzAlloc(capacity * sizeof(char16_t)));
    if (!grown) return false;
    if (buffer_) std::copy_n(buffer_, used_ + 1, grown);  // the used units and the closing NUL
    qzFree(buffer_);
    buffer_ = grown;
    capacity_ = capacity;
    return true;
}

bool qzMultiWideString::Add(const char16_t* text)
{
    if (!text) return true;
    return Add(std::u16string_view(text));
}

bool qzMultiWideString::Add(std::u16string_view text)
{
    const size_t length = text.size();
    // Asks for more than the length + 2 units written: adding "abc" to an empty list reserves 8,
    // writes 5 and sets used_ to 4.
    if (capacity_ - used_ < 2 * length + 2 && !Reserve(capacity_ + 2 * length + 2)) return false;
    std::copy(text.begin(), text.end(), buffer_ + used_);
    buffer_[used_ + length] = 0;
    buffer_[used_ + length + 1] = 0;
    used_ += length + 1;
    ++count_;
    return true;
}

}  // namespace libqz
