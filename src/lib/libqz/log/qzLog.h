#pragma once
// The library's logger: six channels that each format one line printf-style and hand it to the
// one sink, a qzXLogHandler.
//
// How the program writes: when channel 3 is enabled it takes g_csLog, writes on channel 1 and
// releases the lock. A channel's buffer is shared by all its writers, so every write goes through
// that lock; the sink serialises its own output.

#include "libqz/qzFormat.h"
#include "libqz/qzSync.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace libqz {

// A log sink: receives finished lines (without line end).
class qzXLogHandler {
public:
    virtual ~qzXLogHandler() = default;
    virtual void WriteW(std::u16string_view line) = 0;
    virtual void WriteA(std::string_view line) = 0;
};

// One log channel. Lines longer than the buffer are cut at its end.
class qzLogObject {
public:
    static constexpr size_t kCapacity = 65535;  // units, the terminating NUL included

    void SetHandler(std::shared_ptr<qzXLogHandler> handler) { handler_ = std::move(handler); }
    bool IsEnabled() const { return enabled_; }
    // Each level puts two spaces before the text.
    int Indent() const { return indent_; }
    void SetIndent(int level) { indent_ = level; }

    template <typename... Args>
    void WriteWide(std::u16string_view fmt, const Args&... args)
    {
        if (handler_) EmitWide(qzFormat(fmt, args...));
    }
    // A narrow (UTF-8) line.
    template <typename... Args>
    void Write(std::string_view fmt, const Args&... args)
    {
        if (handler_) EmitNarrow(qzFormat(WidenFormat(fmt), args...));
    }

private:
    static std::u16string WidenFormat(std::string_view fmt);
    // Indents, cuts and hands the line on.
    void EmitWide(const std::u16string& text);
    void EmitNarrow(const std::u16string& text);
    size_t IndentUnits() const;

    std::shared_ptr<qzXLogHandler> handler_;
    bool enabled_ = true;
    int indent_ = 0;
    std::u16string wide_;  // allocated on the first write, then reused
    std::string narrow_;
};

class qzLog {
public:
    static constexpr int kChannels = 6;

    // Gives all channels the same sink.
    void SetHandler(const std::shared_ptr<qzXLogHandler>& handler);
    // Channel 0..5; null for any other number.
    qzLogObject* Channel(int index);

private:
    std::array<qzLogObject, kChannels> channels_;
};

// The program's global log lock, taken around every channel write (libqz/qzProcessLocks.h).
extern qzCriticalSection* const g_csLog;

}  // namespace libqz
