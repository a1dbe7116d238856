/*
 * Sends each message to the debugger output and, once a path is set, appends it with a time stamp
 * to that file. The path is the one piece of shared state. SetLogFile and Log take the same mutex,
 * and Log holds it through the append, so one thread's line is handed over before the next begins.
 */
#include "updater/UpdaterLog.h"

#include <QDateTime>

#include <mutex>

#include "platform/base/debug_output.h"
#include "platform/fs/append.h"
#include "platform/text/utf.h"

namespace updater {

namespace {

std::mutex g_logMutex;
std::u16string g_logFile;

}  // namespace

void SetLogFile(std::u16string path)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logFile = std::move(path);
}

std::u16string LogPathFor(std::u16string_view programPath, std::u16string_view logFolder)
{
    if (logFolder.empty()) return {};
    std::u16string_view name = programPath.substr(programPath.rfind(u'/') + 1);
    // A dot in first place is not taken as an extension: "tool.exe" gives "tool", while ".tool"
    // stays whole.
    if (const auto dot = name.rfind(u'.'); dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
    if (name.empty()) name = u"updater";
    std::u16string path(logFolder);
    if (path.back() != u'/') path.push_back(u'/');
    return path + std::u16string(name) + u".log";
}

void Log(std::string_view text)
{
    platform::DebugOutput(std::string(text) + "\n");
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_logFile.empty()) return;
    const std::u16string line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss ")).toStdU16String() +
        platform::Utf8ToUtf16(text) + u"\r\n";
    std::string bytes;
    bytes.reserve(line.size() * 2);
    // Low byte first, so the file is UTF-16LE whatever the machine's byte order.
    for (char16_t c : line) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    platform::AppendToFile(platform::Utf16ToUtf8(g_logFile), bytes.data(), bytes.size());
}

}  // namespace updater
