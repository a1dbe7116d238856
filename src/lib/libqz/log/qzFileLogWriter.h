#pragma once
// The log sink that appends each line to the log file with a time and thread header:
// wide "[Mon DD HH:MM:SS tid:XXXXXXXX] " + text + CR LF as UTF-16LE without BOM, narrow the same in
// bytes without "tid:". The file is opened and closed for every line, so each line is on disk when
// the call returns and the file can be moved or deleted between lines. A line that cannot be
// written is lost silently; the next one tries again.

#include "log/qzLog.h"

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

namespace libqz {

class qzFileLogWriter : public qzXLogHandler {
public:
    // The narrow name (UTF-8 bytes) is tried first, then the wide name.
    void SetFileNameA(std::string name);
    void SetFileNameW(std::u16string name);
    std::u16string FileNameW() const;

    void WriteW(std::u16string_view line) override;
    void WriteA(std::string_view line) override;

    static std::u16string HeaderW(const std::tm& local, uint32_t threadId);
    static std::string HeaderA(const std::tm& local, uint32_t threadId);

private:
    bool Append(const std::string& bytes);

    mutable std::mutex lock_;
    std::string nameA_;
    std::u16string nameW_;
};

}  // namespace libqz
