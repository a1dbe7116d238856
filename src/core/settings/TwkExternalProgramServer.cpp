/*
 * Turns rows of tarnwick.external_program.xml into shared program records and writes them back.
 * The five text fields make the round trip through the file, while the icon index is worked out
 * again for each row by the lookup handed to the constructor.
 */
#include "core/settings/TwkExternalProgramServer.h"

#include "platform/fs/path_kind.h"
#include "xml/XmlTag.h"

namespace twk {

TwkExternalProgramServer::TwkExternalProgramServer(const TwkAppFolders& folders, IconIndexLookup iconIndex)
    : TwkXmlListStore({u"tarnwick.external_program.xml", u"item", TwkStoreSource::DataThenProgram,
                       TwkStoreTexts::Standard(u"外部プログラム", u"TwkExternalProgramServer")},
                      folders),
      iconIndex_(std::move(iconIndex))
{
}

bool TwkExternalProgramServer::ReadRecord(const libtwk_xml::XmlTag& row, libqz::qzSharedPtr<TwkExternalProgram>& record)
{
    record.Reset(new TwkExternalProgram);
    record->name = ReadField(row, u"name");
    record->path = ReadField(row, u"path");
    record->args = ReadField(row, u"args");
    record->workdir = ReadField(row, u"workdir");
    record->command = ReadField(row, u"command");
    record->iconIndex = -1;
    // The lookup is optional and expects an existing file, so both are tested first; otherwise the
    // index stays -1 and the row is still kept.
    if (iconIndex_ && platform::PathExists(record->path))
        record->iconIndex = iconIndex_(record->path);
    return true;
}

// The element names must match those in ReadRecord, or a field is lost on the next load.
void TwkExternalProgramServer::WriteRecord(TwkXmlWriter& writer, const libqz::qzSharedPtr<TwkExternalProgram>& record) const
{
    writer.WriteTextElement(u"name", record->name);
    writer.WriteTextElement(u"path", record->path);
    writer.WriteTextElement(u"args", record->args);
    writer.WriteTextElement(u"workdir", record->workdir);
    writer.WriteTextElement(u"command", record->command);
}

}  // namespace twk
