/*
 * Holds the favorites as shared records and maps each one to a name and an address element in
 * tarnwick.favorite.xml. Records come either from a row of the file or from Add, and both ways
 * build a new object.
 */
#include "core/settings/TwkFavoriteServer.h"

#include "xml/XmlTag.h"

namespace twk {

TwkFavoriteServer::TwkFavoriteServer(const TwkAppFolders& folders)
    : TwkXmlListStore({u"tarnwick.favorite.xml", u"item", TwkStoreSource::DataThenProgram,
                       TwkStoreTexts::Standard(u"お気に入り", u"TwkFavoriteServer")},
                      folders)
{
}

void TwkFavoriteServer::Add(const std::u16string& name, const std::u16string& address)
{
    // A new object takes its identity from its own address; a copy of another record would carry
    // that record's identity.
    libqz::qzSharedPtr<TwkFavoriteItem> item(new TwkFavoriteItem);
    item->name = name;
    item->address = address;
    Append(std::move(item));
}

bool TwkFavoriteServer::ReadRecord(const libtwk_xml::XmlTag& row, libqz::qzSharedPtr<TwkFavoriteItem>& record)
{
    record.Reset(new TwkFavoriteItem);
    record->name = ReadField(row, u"name");
    record->address = ReadField(row, u"address");
    return true;
}

void TwkFavoriteServer::WriteRecord(TwkXmlWriter& writer, const libqz::qzSharedPtr<TwkFavoriteItem>& record) const
{
    writer.WriteTextElement(u"name", record->name);
    writer.WriteTextElement(u"address", record->address);
}

}  // namespace twk
