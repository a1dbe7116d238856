#include "core/settings/TwkCommandServer.h"

#include "xml/XmlTag.h"

namespace twk {

TwkCommandServer::TwkCommandServer(const TwkAppFolders& folders)
    // The command store logs nothing: every text stays empty.
    : TwkXmlListStore({u"tarnwick.command.xml", u"command", TwkStoreSource::ProgramOnly, TwkStoreTexts{}}, folders)
{
}

bool TwkCommandServer::Load()
{
    Clear();
    switch (TwkXmlListStore::Load()) {
    case TwkStoreLoad::Loaded:
    case TwkStoreLoad::Invalid:  // no root: the list stays empty
        return true;
    case TwkStoreLoad::NotFound:
    case TwkStoreLoad::Unreadable:
        break;
    }
    return false;
}

std::shared_ptr<TwkCommand> TwkCommandServer::Find(std::u16string_view name) const
{
    for (const auto& command : Records())
        if (command->name == name) return command;
    return {};
}

bool TwkCommandServer::ReadRecord(const libtwk_xml::XmlTag& row, std::shared_ptr<TwkCommand>& record)
{
    record = std::make_shared<TwkCommand>();
    record->name = ReadField(row, u"name");
    record->description = ReadField(row, u"description");
    record->category = ReadField(row, u"category");
    return true;
}

void TwkCommandServer::WriteRecord(TwkXmlWriter& writer, const std::shared_ptr<TwkCommand>& record) const
{
    // Never saved; kept so the file form is defined in one place should a tool write one.
    writer.WriteTextElement(u"name", record->name);
    writer.WriteTextElement(u"description", record->description);
    writer.WriteTextElement(u"category", record->category);
}

}  // namespace twk
