#include "platform/shell/mime.h"

#include <QFile>
#include <QMimeDatabase>

namespace platform::shell {

namespace {

MimeInfo FromType(const QMimeType& type)
{
    MimeInfo info;
    info.name = type.name().toStdU16String();
    info.comment = type.comment().toStdU16String();
    info.iconName = (type.iconName().isEmpty() ? type.genericIconName() : type.iconName()).toStdU16String();
    return info;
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

}  // namespace platform::shell
