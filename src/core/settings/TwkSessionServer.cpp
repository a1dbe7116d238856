/*
 * Loads and saves named address lists through the XML list store. The two free functions hold the
 * row layout for both directions, so a field changed in one must change in the other, and any
 * store using them follows.
 */
#include "core/settings/TwkSessionServer.h"

#include "xml/XmlTag.h"

namespace twk {

void ReadNamedAddresses(const libtwk_xml::XmlTag& row, std::u16string& name, std::vector<std::u16string>& addresses)
{
    // Addresses are appended without clearing the vector first, so callers pass an empty one, as
    // ReadRecord does with its fresh record.
    for (const auto& child : row.children) {
        if (child->name == u"name")
            name = TwkXmlWriter::RestoreText(child->text);
        else if (child->name == u"address")
            addresses.push_back(TwkXmlWriter::RestoreText(child->text));
    }
}

void WriteNamedAddresses(TwkXmlWriter& writer, const std::u16string& name, const std::vector<std::u16string>& addresses)
{
    writer.WriteTextElement(u"name", name);
    for (const auto& address : addresses) writer.WriteTextElement(u"address", address);
}

TwkSessionServer::TwkSessionServer(const TwkAppFolders& folders)
    : TwkXmlListStore({u"tarnwick.session.xml", u"item", TwkStoreSource::DataOnly,
                       TwkStoreTexts::Standard(u"セッション", u"TwkSessionServer")},
                      folders)
{
}

bool TwkSessionServer::ReadRecord(const libtwk_xml::XmlTag& row, std::shared_ptr<TwkSession>& record)
{
    record = std::make_shared<TwkSession>();
    ReadNamedAddresses(row, record->name, record->addresses);
    // On false the base's ReadRow does not store the record, so a nameless session is missing from
    // the next save.
    return !record->name.empty();
}

void TwkSessionServer::WriteRecord(TwkXmlWriter& writer, const std::shared_ptr<TwkSession>& record) const
{
    WriteNamedAddresses(writer, record->name, record->addresses);
}

}  // namespace twk
