/*
 * Creates shortcuts as symbolic links and reads them back by file type. lstat() looks at the link
 * itself, so a link yields its stored text, while a regular .desktop file is parsed for its URL.
 */
#include "platform/shell/shortcut.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QUrl>

#include <fstream>

namespace platform::shell {

namespace {

// Reads URL= of the [Desktop Entry] group of a Type=Link desktop file.
std::optional<std::string> DesktopLinkUrl(const std::string& file)
{
    std::ifstream in(file);
    std::string line, group, type, url;
    for (int n = 0; n < 1000 && std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Keys count only while their group is the current one, and a repeated key overwrites the
        // earlier value.
        if (!line.empty() && line[0] == '[') group = line;
        else if (group == "[Desktop Entry]" && line.compare(0, 5, "Type=") == 0) type = line.substr(5);
        else if (group == "[Desktop Entry]" && line.compare(0, 4, "URL=") == 0) url = line.substr(4);
    }
    if (type != "Link" || url.empty()) return std::nullopt;
    const QUrl parsed = QUrl(QString::fromUtf8(url));
    if (parsed.isLocalFile()) return QFile::encodeName(parsed.toLocalFile()).toStdString();
    return url;
}

}  // namespace

bool CreateShortcut(const std::string& target, const std::string& file)
{
    if (target.empty() || file.empty()) return false;
    return ::symlink(target.c_str(), file.c_str()) == 0;
}

std::optional<std::string> ResolveShortcut(const std::string& file)
{
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        // Some file systems, such as /proc, report size 0 for links; 256 bytes are then the first
        // try.
        std::string buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(file.c_str(), buf.data(), buf.size());
            if (n < 0) return std::nullopt;
            // readlink() truncates silently, so a full buffer may hold a cut target. A 10-byte
            // target gets 11 bytes, and n = 10 proves it complete.
            if (static_cast<size_t>(n) < buf.size()) {
                buf.resize(static_cast<size_t>(n));
                return buf;
            }
            buf.resize(buf.size() * 2);  // the link changed under us: read again with more room
        }
    }
    // The size test also keeps the compare offset from wrapping below zero.
    if (S_ISREG(st.st_mode) && file.size() > 8 && file.compare(file.size() - 8, 8, ".desktop") == 0)
        return DesktopLinkUrl(file);
    return std::nullopt;
}

}  // namespace platform::shell
