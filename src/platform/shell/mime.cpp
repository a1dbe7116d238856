/*
 * Looks up type name, shown comment and icon name in Qt's MIME database, starting from a file
 * name, a type name, a path or a listed entry with its mode. The lookups differ in how far they
 * touch the file: a name or type needs no access, while an entry is opened only when it is not a
 * special kind and its name gives just the default type.
 */
#include "platform/shell/mime.h"

#include <QFile>
#include <QMimeDatabase>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::shell {

namespace {

MimeInfo FromType(const QMimeType& type)
{
    MimeInfo info;
    info.name = type.name().toStdU16String();
    info.comment = type.comment().toStdU16String();
    // Falls back to the generic icon when the type has none of its own.
    info.iconName = (type.iconName().isEmpty() ? type.genericIconName() : type.iconName()).toStdU16String();
    return info;
}

// As much of a regular file's start as the database's content rules look at; empty when the file
// cannot be opened or is no regular file any more.
constexpr size_t kSniffBytes = 16384;
std::optional<QByteArray> HeadOfRegularFile(const std::string& path)
{
    // The entry may have been replaced since it was listed: O_NONBLOCK keeps a FIFO from stalling
    // the open, and fstat then judges what was really opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> head;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        QByteArray bytes(static_cast<qsizetype>(kSniffBytes), Qt::Uninitialized);
        const ssize_t got = ::pread(fd, bytes.data(), kSniffBytes, 0);
        if (got >= 0) {
            // Cut to what was read; an empty file gives an empty array, which still counts as a
            // successful read.
            bytes.truncate(static_cast<qsizetype>(got));
            head = std::move(bytes);
        }
    }
    ::close(fd);
    return head;
}

}  // namespace

MimeInfo MimeInfoForName(const std::string& fileName)
{
    QMimeDatabase db;
    return FromType(db.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(fileName)), QMimeDatabase::MatchExtension));
}

MimeInfo MimeInfoForType(const std::string& mimeType)
{
    QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(QString::fromStdString(mimeType));
    return type.isValid() ? FromType(type) : MimeInfo();
}

MimeInfo MimeInfoForFile(const std::string& path)
{
    QMimeDatabase db;
    return FromType(db.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(path)), QMimeDatabase::MatchDefault));
}

MimeInfo MimeInfoForEntry(const std::string& path, uint32_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return MimeInfoForType("inode/directory");
    case S_IFIFO: return MimeInfoForType("inode/fifo");
    case S_IFCHR: return MimeInfoForType("inode/chardevice");
    case S_IFBLK: return MimeInfoForType("inode/blockdevice");
    case S_IFSOCK: return MimeInfoForType("inode/socket");
    case S_IFLNK: return MimeInfoForType("inode/symlink");  // a link whose target is gone
    default: break;
    }
    QMimeDatabase db;
    const QString fileName = QFile::decodeName(QByteArray::fromStdString(path));
    const QMimeType byName = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // The default type is application/octet-stream, so a name mapped to it, such as "x.bin", goes
    // on to the content check as well.
    if (!byName.isDefault()) return FromType(byName);
    const std::optional<QByteArray> head = HeadOfRegularFile(path);
    // An unreadable file keeps the default type.
    return FromType(head ? db.mimeTypeForData(*head) : byName);
}

}  // namespace platform::shell
