/*
 * Finishes a formatted line: indents it, cuts it to the channel's capacity and passes it to the
 * sink. The write templates get here only with a handler set, so it is used unchecked. The sink
 * sees a view of a member buffer that the next write overwrites.
 */
#include "log/qzLog.h"

#include "platform/text/utf.h"

#include <algorithm>

namespace libqz {

std::u16string qzLogObject::WidenFormat(std::string_view fmt) { return platform::Utf8ToUtf16(fmt); }

// Level 3 gives 6 spaces, zero or a negative level none. The cap of 65534 keeps the room left for
// text from wrapping below zero in the emit methods.
size_t qzLogObject::IndentUnits() const
{
    return indent_ > 0 ? std::min<size_t>(static_cast<size_t>(indent_) * 2, kCapacity - 1) : 0;
}

void qzLogObject::EmitWide(const std::u16string& text)
{
    if (wide_.capacity() < kCapacity) wide_.reserve(kCapacity);
    wide_.assign(IndentUnits(), u' ');
    size_t room = std::min(text.size(), kCapacity - 1 - wide_.size());
    // Never end on the first half of a surrogate pair.
    if (room < text.size() && room > 0 && text[room - 1] >= 0xD800 && text[room - 1] <= 0xDBFF) --room;
    wide_.append(text, 0, room);
    handler_->WriteW(wide_);
}

void qzLogObject::EmitNarrow(const std::u16string& text)
{
    if (narrow_.capacity() < kCapacity) narrow_.reserve(kCapacity);
    narrow_.assign(IndentUnits(), ' ');
    const std::string utf8 = platform::Utf16ToUtf8(text);
    size_t room = std::min(utf8.size(), kCapacity - 1 - narrow_.size());
    // Never end inside a UTF-8 sequence: back up to the start of the cut one.
    if (room < utf8.size())
        while (room > 0 && (static_cast<unsigned char>(utf8[room]) & 0xC0) == 0x80) --room;
    narrow_.append(utf8, 0, room);
    handler_->WriteA(narrow_);
}

void qzLog::SetHandler(const std::shared_ptr<qzXLogHandler>& handler)
{
    for (auto& c : channels_) c.SetHandler(handler);
}

qzLogObject* qzLog::Channel(int index)
{
    return index >= 0 && index < kChannels ? &channels_[static_cast<size_t>(index)] : nullptr;
}

}  // namespace libqz
