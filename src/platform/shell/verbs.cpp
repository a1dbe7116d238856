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

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(std::string_view s, size_t pos)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[pos + i])) << (8 * i);
    return v;
}

// The list starting at offset, validated and ending inside the block.
std::optional<std::string> ListAt(std::string_view block, size_t offset)
{
    if (offset >= block.size()) return std::nullopt;
    const auto* data = reinterpret_cast<const uint8_t*>(block.data() + offset);
    const auto size = ValidateFraming(data, block.size() - offset);
    if (!size) return std::nullopt;
    return std::string(block.substr(offset, *size));
}

}  // namespace

const char* VerbName(Verb verb) { return kVerbs[static_cast<int>(verb)].name; }
std::u16string VerbMenuText(Verb verb) { return kVerbs[static_cast<int>(verb)].text; }

std::optional<Verb> VerbFromName(std::string_view name)
{
    for (int i = 0; i < kVerbCount; ++i)
        if (name == kVerbs[i].name) return static_cast<Verb>(i);
    return std::nullopt;
}

std::string EncodeIdListArray(std::string_view parent, const std::vector<std::string>& children)
{
    const size_t count = children.size();
    std::string body;
    std::vector<uint32_t> offsets;
    const size_t header = 4 * (count + 2);
    auto add = [&](std::string_view list) {
        offsets.push_back(static_cast<uint32_t>(header + body.size()));
        body.append(list);
        body.append(2, '\0');
    };
    add(parent);
    for (const std::string& c : children) add(c);
    std::string out;
    PutU32(out, static_cast<uint32_t>(count));
    for (uint32_t o : offsets) PutU32(out, o);
    return out + body;
}

bool DecodeIdListArray(std::string_view block, std::string& parent, std::vector<std::string>& children)
{
    if (block.size() < 8) return false;
    const uint32_t count = GetU32(block, 0);
    if (count > (block.size() - 4) / 4 - 1) return false;
    std::vector<std::string> lists;
    for (uint32_t i = 0; i <= count; ++i) {
        auto list = ListAt(block, GetU32(block, 4 + 4 * static_cast<size_t>(i)));
        if (!list) return false;
        lists.push_back(std::move(*list));
    }
    parent = std::move(lists[0]);
    children.assign(std::make_move_iterator(lists.begin() + 1), std::make_move_iterator(lists.end()));
    return true;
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
