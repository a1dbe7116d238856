#include "platform/shell/verbs.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <cstring>

#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"

namespace platform::shell {

namespace {

struct VerbInfo {
    const char* name;
    const char16_t* text;
};

constexpr VerbInfo kVerbs[kVerbCount] = {
    {"open", u"開く(&O)"},       {"cut", u"切り取り(&T)"}, {"copy", u"コピー(&C)"},
    {"delete", u"削除(&D)"},     {"rename", u"名前の変更(&M)"}, {"properties", u"プロパティ(&R)"},
};

}  // namespace

const char* VerbName(Verb verb) { return kVerbs[static_cast<int>(verb)].name; }
std::u16string VerbMenuText(Verb verb) { return kVerbs[static_cast<int>(verb)].text; }

std::optional<Verb> VerbFromName(std::string_view name)
{
    for (int i = 0; i < kVerbCount; ++i)
        if (name == kVerbs[i].name) return static_cast<Verb>(i);
    return std::nullopt;
}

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
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || children.empty()) return false;
    clipboard->setMimeData(MakeItemsMimeData(parent, children, cut));
    return true;
}

bool OpenWithDefaultHandler(const std::string& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
}

}  // namespace platform::shell
