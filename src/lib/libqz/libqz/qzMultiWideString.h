#pragma once
// A list of wide strings in one buffer, each followed by a NUL, with a second NUL behind the last:
// the form the shell's file operations take their path lists in.

#include "libqz/qzObject.h"
#include "libqz/qzSync.h"

#include <cstddef>
#include <string_view>

namespace libqz {

// Made by qzCreateInstance / QZ_NEW (count 1) and freed by its last Release.
class qzMultiWideString : public qzObject, public qzIsNoncopyable {
public:
    // Appends text (a null text is ignored); false when the buffer cannot grow.
    bool Add(const char16_t* text);
    bool Add(std::u16string_view text);
    // Makes room for capacity units; nothing when there is room already. False when out of memory.
    bool Reserve(size_t capacity);

    // The double-NUL-terminated list; null before the first Add.
    const char16_t* Data() const { return buffer_; }
    size_t Capacity() const { return capacity_; }
    // Units in use, the first NUL behind each string included (the final NUL is not counted).
    size_t Used() const { return used_; }
    size_t Count() const { return count_; }

protected:
    ~qzMultiWideString() override;

private:
    char16_t* buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;
    size_t count_ = 0;
};

}  // namespace libqz
