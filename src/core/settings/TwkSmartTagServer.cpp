/*
 * Publishes smart tags as whole immutable lists behind one atomic pointer, and loads and saves
 * them through the XML store. Append and Clear both go through Replace, the one place that stores
 * a new list. A row becomes a tag only after its query has compiled, and is published only when
 * complete.
 */
#include "core/settings/TwkSmartTagServer.h"

#include "core/base/TwkAppLink.h"
#include "core/items/TwkSearchQuery.h"
#include "xml/XmlTag.h"

namespace twk {

bool TwkSmartTag::Parse(const std::u16string& query, Compiled& compiled)
{
    auto parsed = std::make_shared<TwkSearchQuery>();
    if (!parsed->Parse(query)) return false;
    compiled = std::move(parsed);
    return true;
}

bool TwkSmartTag::Set(const std::u16string& name, const std::u16string& query)
{
    Compiled compiled;
    if (!Parse(query, compiled)) return false;
    // Nothing is assigned before the parse has succeeded, so a failed call leaves the old name,
    // query text and compiled form matching each other.
    name_ = name;
    compiled_ = std::move(compiled);
    query_ = query;
    return true;
}

bool TwkSmartTag::Compile()
{
    Compiled compiled;
    if (!Parse(query_, compiled)) return false;
    compiled_ = std::move(compiled);
    return true;
}

TwkSmartTagServer::TwkSmartTagServer(const TwkAppFolders& folders)
    : TwkXmlStore({u"tarnwick.smarttag.xml", u"item", TwkStoreSource::DataThenProgram,
                   TwkStoreTexts::Standard(u"スマートタグ", u"TwkSmartTagServer")},
                  folders)
{
}

void TwkSmartTagServer::Replace(List tags)
{
    std::erase(tags, nullptr);  // readers walk the list without checking
    tags_.store(std::make_shared<const List>(std::move(tags)));
}

void TwkSmartTagServer::Append(Tag tag)
{
    // Loading, copying and storing are separate steps: a second writer in between would have its
    // list overwritten, hence the single writer thread.
    List tags = *tags_.load();
    tags.push_back(std::move(tag));
    Replace(std::move(tags));
}

void TwkSmartTagServer::Clear()
{
    Replace({});
}

bool TwkSmartTagServer::Term()
{
    // The save must come first, because WriteRows reads the published list and would write no rows
    // after Clear. The tags are released even when the save fails.
    const bool ok = TwkXmlStore::Term();
    Clear();
    return ok;
}

void TwkSmartTagServer::ReadRow(const libtwk_xml::XmlTag& row)
{
    auto tag = std::make_shared<TwkSmartTag>();
    const std::u16string name = ReadField(row, u"name");
    const std::u16string query = ReadField(row, u"query");
    if (!tag->Set(name, query)) {
        // The row is gone from the file after the next save: say so, so the user can find it again.
        LogMsg(u"error:log:TwkSmartTagServer.ReadRow: query does not parse, left out. name[%s] query[%s]", name, query);
        return;
    }
    // The theme is set before Append, since a published tag can be reached only as const.
    tag->SetTheme(ReadField(row, u"theme"));
    Append(std::move(tag));
}

void TwkSmartTagServer::WriteRows(TwkXmlWriter& writer) const
{
    for (const Tag& tag : *Tags()) {
        BeginRow(writer);
        writer.WriteTextElement(u"name", tag->GetName());
        writer.WriteTextElement(u"query", tag->GetQuery());
        writer.WriteTextElement(u"theme", tag->GetTheme());
        writer.EndTag();
    }
}

}  // namespace twk
