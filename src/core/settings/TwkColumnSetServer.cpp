/*
 * Keeps named column sets as a list of shared records backed by tarnwick.columnset.xml. ReadRecord
 * and WriteRecord must agree on the element names "name" and "columns", or a saved set does not
 * read back. Find searches the records that the base class holds.
 */
#include "core/settings/TwkColumnSetServer.h"

#include "core/base/TwkAppLink.h"
#include "xml/XmlTag.h"

namespace twk {

TwkColumnSetServer::TwkColumnSetServer(const TwkAppFolders& folders)
    : TwkXmlListStore({u"tarnwick.columnset.xml", u"columnset", TwkStoreSource::DataThenProgram,
                       TwkStoreTexts::Standard(u"カラムセット", u"TwkColumnSetServer")},
                      folders)
{
}

TwkColumnSet* TwkColumnSetServer::Find(std::u16string_view name) const
{
    // A plain scan in list order, so an earlier set hides a later one of equal name.
    for (const auto& set : Records())
        if (set->name == name) return set.get();
    return nullptr;
}

bool TwkColumnSetServer::ReadRecord(const libtwk_xml::XmlTag& row, std::shared_ptr<TwkColumnSet>& record)
{
    record = std::make_shared<TwkColumnSet>();
    record->name = ReadField(row, u"name");
    record->columns = ReadField(row, u"columns");
    LogMsg(u"debug:ColumnSet: name[%s] columns[%s]", record->name, record->columns);
    return true;
}

void TwkColumnSetServer::WriteRecord(TwkXmlWriter& writer, const std::shared_ptr<TwkColumnSet>& record) const
{
    writer.WriteTextElement(u"name", record->name);
    writer.WriteTextElement(u"columns", record->columns);
}

}  // namespace twk
