/*
 * Builds each log line as one block of bytes, made of header, text and CR LF, and hands it to the
 * append step. Both write methods hold the same lock from the name check until the append is done,
 * so lines from different threads cannot interleave and a name cannot change halfway. With no name
 * set, a line is dropped before anything is formatted.
 */
#include "log/qzFileLogWriter.h"

#include "platform/fs/append.h"
#include "platform/sync/waitable.h"
#include "platform/text/utf.h"

namespace libqz {

namespace {

constexpr const char16_t* kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// Wraps any number into 0..11 so the table is never read out of range: 12 gives Jan, and -1 gives
// (-1 + 12) % 12 = 11, Dec.
const char16_t* MonthName(int month) { return kMonths[(month % 12 + 12) % 12]; }

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

uint32_t ThreadId() { return platform::CurrentThreadId(); }

}  // namespace

void qzFileLogWriter::SetFileNameA(std::string name)
{
    std::lock_guard<std::mutex> guard(lock_);
    nameA_ = std::move(name);
}

void qzFileLogWriter::SetFileNameW(std::u16string name)
{
    std::lock_guard<std::mutex> guard(lock_);
    nameW_ = std::move(name);
}

std::u16string qzFileLogWriter::FileNameW() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return nameW_;
}

std::u16string qzFileLogWriter::HeaderW(const std::tm& t, uint32_t threadId)
{
    return qzFormat(u"[%s %02d %02d:%02d:%02d tid:%08X] ", MonthName(t.tm_mon), t.tm_mday, t.tm_hour, t.tm_min,
                    t.tm_sec, threadId);
}

std::string qzFileLogWriter::HeaderA(const std::tm& t, uint32_t threadId)
{
    return platform::Utf16ToUtf8(qzFormat(u"[%s %02d %02d:%02d:%02d %08X] ", MonthName(t.tm_mon), t.tm_mday,
                                          t.tm_hour, t.tm_min, t.tm_sec, threadId));
}

// The caller must hold the lock. The wide name is used when the narrow one is empty or its append
// fails.
bool qzFileLogWriter::Append(const std::string& bytes)
{
    if (!nameA_.empty() && platform::AppendToFile(nameA_, bytes.data(), bytes.size())) return true;
    return !nameW_.empty() && platform::AppendToFile(platform::Utf16ToUtf8(nameW_), bytes.data(), bytes.size());
}

void qzFileLogWriter::WriteW(std::u16string_view line)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (nameA_.empty() && nameW_.empty()) return;
    std::string bytes;
    // Two bytes per unit; 40 covers the 31 units of the header plus CR LF.
    bytes.reserve((line.size() + 40) * 2);
    platform::AppendUtf16Le(bytes, HeaderW(LocalNow(), ThreadId()));
    platform::AppendUtf16Le(bytes, line);
    platform::AppendUtf16Le(bytes, u"\r\n");
    Append(bytes);
}

void qzFileLogWriter::WriteA(std::string_view line)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (nameA_.empty() && nameW_.empty()) return;
    std::string bytes = HeaderA(LocalNow(), ThreadId());
    bytes.append(line);
    bytes.append("\r\n");
    Append(bytes);
}

}  // namespace libqz
