/*
 * Keeps the filter bar's entries in one ordered list in which fixed and saved filters differ only
 * by kind. Entries from the program, the file and callers all pass through Add, which is where ids
 * are given. WriteRows skips the fixed ones, so they must be added again after a Clear.
 */
#include "core/settings/TwkFilterItemServer.h"

#include "core/base/TwkAppLink.h"
#include "xml/XmlTag.h"

namespace twk {

TwkFilterItemServer::TwkFilterItemServer(const TwkAppFolders& folders)
    : TwkXmlStore({u"tarnwick.filter.xml", u"item", TwkStoreSource::DataThenProgram,
                   TwkStoreTexts::Standard(u"フィルター", u"TwkFilterItemServer")},
                  folders)
{
}

void TwkFilterItemServer::AddFixedItems()
{
    for (const char16_t* name : {u"新規", u"参照", u"保存", u"クリア"}) {
        TwkFilterItem item;
        item.name = name;
        item.kind = TwkFilterItem::kFixed;
        Add(item);
    }
}

void TwkFilterItemServer::Add(const TwkFilterItem& item)
{
    // The caller's filter is copied before its id is overwritten, so the caller's object stays as
    // it was. With four entries present after a Clear, the next gets id 5.
    Item copy(new TwkFilterItem(item));
    copy->id = nextId_++;
    items_.push_back(std::move(copy));
}

TwkFilterItem* TwkFilterItemServer::FindById(int32_t id) const
{
    for (const Item& item : items_)
        if (item->id == id) return item.get();
    return nullptr;
}

void TwkFilterItemServer::Clear()
{
    items_.clear();
    nextId_ = 1;
}

bool TwkFilterItemServer::Term()
{
    // Saving must come before Clear, because WriteRows reads items_.
    const bool ok = TwkXmlStore::Term();
    Clear();
    return ok;
}

void TwkFilterItemServer::ReadRow(const libtwk_xml::XmlTag& row)
{
    // The kind keeps its default kSaved, which is what lets the row be written back at the next
    // save.
    TwkFilterItem item;
    item.name = ReadField(row, u"name");
    item.category = ReadField(row, u"category");
    item.query = ReadField(row, u"query");
    item.theme = ReadField(row, u"theme");
    Add(item);
    LogMsg(u"debug:Filter: name[%s] category[%s] query[%s]", item.name, item.category, item.query);
}

void TwkFilterItemServer::WriteRows(TwkXmlWriter& writer) const
{
    for (const Item& item : items_) {
        if (item->kind != TwkFilterItem::kSaved) continue;
        BeginRow(writer);
        writer.WriteTextElement(u"name", item->name);
        writer.WriteTextElement(u"category", item->category);
        writer.WriteTextElement(u"query", item->query);
        writer.WriteTextElement(u"theme", item->theme);
        writer.EndTag();
    }
}

}  // namespace twk
