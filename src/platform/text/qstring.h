#pragma once
// Wide text to Qt's strings and back. Both hold UTF-16 code units, so the units are copied as they
// stand: lone surrogates (escaped file-name bytes) survive the round trip.

#include <QString>

#include <string>
#include <string_view>

namespace platform {

inline QString ToQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text) { return text.toStdU16String(); }

}  // namespace platform
