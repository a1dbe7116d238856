/*
 * Resolves dotted window names to font records and converts those records to and from rows of
 * tarnwick.font.xml. The built-in default lives outside the list, so lookups have an answer even
 * when the list is empty. The three style flags travel as one comma-separated text, made by
 * StyleToText and taken apart by StyleFromText.
 */
#include "core/settings/TwkFontServer.h"

#include "libqz/qzFormat.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkUtil_DottedName.h"
#include "core/base/TwkUtil_Number.h"
#include "xml/XmlTag.h"

#include <algorithm>
#include <utility>

namespace twk {

TwkFontServer::TwkFontServer(const TwkAppFolders& folders)
    : TwkXmlListStore({u"tarnwick.font.xml", u"item", TwkStoreSource::DataThenProgram,
                       TwkStoreTexts::Standard(u"フォント", u"TwkFontServer")},
                      folders),
      default_{u"base", u"ＭＳ Ｐゴシック", 9, false, false, false}
{
}

const TwkFontItem* TwkFontServer::GetFont(std::u16string_view name) const
{
    const TwkFontItem* result = &default_;
    // The walk does not stop at a hit, so the last and longest match wins. For "view.list" a
    // record "view" is taken first and then replaced by "view.list" if that exists. The result
    // points into the list itself, not to a copy.
    util::ForEachDottedPrefix(name, [&](std::u16string_view prefix) {
        const auto it = std::find_if(Records().begin(), Records().end(), [&](const TwkFontItem& f) { return f.name == prefix; });
        if (it != Records().end()) result = &*it;
    });
    return result;
}

std::u16string TwkFontServer::StyleToText(const TwkFontItem& font)
{
    std::u16string text;
    const std::pair<bool, const char16_t*> words[] = {{font.bold, u"bold"}, {font.italic, u"italic"}, {font.underline, u"underline"}};
    for (const auto& [set, word] : words) {
        if (!set) continue;
        // The comma goes in only after an earlier word, so bold with underline gives
        // "bold,underline" and a plain font gives an empty text.
        if (!text.empty()) text += u',';
        text += word;
    }
    return text;
}

// Flags are only ever set here, never cleared, so the caller must pass a font whose flags start
// out false.
void TwkFontServer::StyleFromText(std::u16string_view text, TwkFontItem& font)
{
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(u',', start);
        // For "bold,,italic" the words are "bold", an empty one that matches nothing, and
        // "italic". Blanks are not trimmed, so " italic" after a comma is ignored.
        const std::u16string_view word = text.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start);
        if (word == u"bold") font.bold = true;
        else if (word == u"italic") font.italic = true;
        else if (word == u"underline") font.underline = true;
        if (comma == std::u16string_view::npos) break;
        // After a trailing comma start equals the text's length, which substr still accepts; it
        // yields an empty word and the loop ends.
        start = comma + 1;
    }
}

bool TwkFontServer::ReadRecord(const libtwk_xml::XmlTag& row, TwkFontItem& record)
{
    record.name = ReadField(row, u"name");
    record.face = ReadField(row, u"face");
    record.point = util::ParseInt32(ReadField(row, u"point"));
    StyleFromText(ReadField(row, u"style"), record);
    const auto flag = [](bool set) { return set ? u't' : u'n'; };
    LogMsg(u"debug:font: name[%s] face[%s] point[%d] bold[%c] italic[%c] underline[%c]", record.name, record.face,
           record.point, flag(record.bold), flag(record.italic), flag(record.underline));
    return true;
}

void TwkFontServer::WriteRecord(TwkXmlWriter& writer, const TwkFontItem& record) const
{
    writer.WriteTextElement(u"name", record.name);
    writer.WriteTextElement(u"face", record.face);
    writer.WriteTextElement(u"point", libqz::qzFormat(u"%d", record.point));
    writer.WriteTextElement(u"style", StyleToText(record));
}

}  // namespace twk
