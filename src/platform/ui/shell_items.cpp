#include "platform/ui/shell_items.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"

namespace platform::shell {

QMimeData* MakeItemsMimeData(std::string_view parent, const std::vector<std::string>& children, bool cut)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    QByteArray gnome = cut ? "cut" : "copy";
    for (const std::string& child : children) {
        const auto path = FileSystemPath(std::string(parent) + child);
        if (!path) continue;
        const QUrl url = QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(*path)));
        urls.push_back(url);
        gnome += "\n" + url.toEncoded();
    }
    if (!urls.isEmpty()) {
        data->setUrls(urls);
        data->setData("x-special/gnome-copied-files", gnome);
    }
    data->setData(kShellIdListMime, QByteArray::fromStdString(EncodeIdListArray(parent, children)));
    return data;
}

bool PutItemsOnClipboard(std::string_view parent, const std::vector<std::string>& children, bool cut)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || children.empty()) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setMimeData(MakeItemsMimeData(parent, children, cut));
    return true;
}

bool OpenWithDefaultHandler(const std::string& path)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
}

}  // namespace platform::shell
