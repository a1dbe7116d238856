#include "platform/process/process.h"

#include <dirent.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace platform::process {

std::vector<uint32_t> ListProcessIds()
{
    std::vector<uint32_t> ids;
    DIR* d = ::opendir("/proc");
    if (!d) return ids;
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (!*n || !std::all_of(n, n + std::char_traits<char>::length(n), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const unsigned long v = std::strtoul(n, nullptr, 10);
        if (v > 0 && v <= UINT32_MAX) ids.push_back(static_cast<uint32_t>(v));
    }
    ::closedir(d);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<std::string> ExecutablePath(uint32_t pid)
{
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::nullopt;
    buf.resize(static_cast<size_t>(n));
    // A replaced or deleted executable is shown by the kernel with this mark.
    constexpr std::string_view deleted = " (deleted)";
    if (buf.size() > deleted.size() && buf.compare(buf.size() - deleted.size(), deleted.size(), deleted) == 0)
        buf.resize(buf.size() - deleted.size());
    return buf;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

bool StartDetached(const std::string& program, const std::vector<std::string>& args, const std::string& workingDir,
                   int64_t* pid)
{
    QStringList list;
    for (const std::string& a : args) list.push_back(QFile::decodeName(QByteArray::fromStdString(a)));
    qint64 started = 0;
    const bool ok = QProcess::startDetached(QFile::decodeName(QByteArray::fromStdString(program)), list,
                                            QFile::decodeName(QByteArray::fromStdString(workingDir)), &started);
    if (ok && pid) *pid = started;
    return ok;
}

}  // namespace platform::process
