/*
 * Keeps virtual-folder profiles in file order, using the row layout shared with the sessions.
 * Profiles come from Load or Add, are looked up by name, and are released by Term after the save.
 */
#include "core/settings/TwkVirtualFolderServer.h"

#include "core/settings/TwkSessionServer.h"
#include "xml/XmlTag.h"

namespace twk {

TwkVirtualFolderServer::TwkVirtualFolderServer(const TwkAppFolders& folders)
    : TwkXmlListStore({u"tarnwick.vfolder.xml", u"item", TwkStoreSource::DataThenProgram,
                       TwkStoreTexts::Standard(u"仮想フォルダ", u"TwkVirtualFolderServer")},
                      folders)
{
}

void TwkVirtualFolderServer::Add(const std::u16string& name, const std::vector<std::u16string>& addresses)
{
    // Names are not checked for duplicates: Find returns the earlier profile. The dirty flag is
    // left to the caller.
    libqz::qzSharedPtr<TwkVirtualFolderItem> item(new TwkVirtualFolderItem);
    item->name = name;
    item->addresses = addresses;
    Append(std::move(item));
}

// The pointer is valid only while something still holds the profile; Clear and Term drop the
// list's share.
TwkVirtualFolderItem* TwkVirtualFolderServer::Find(std::u16string_view name) const
{
    for (const auto& item : Records())
        if (item->name == name) return item.get();
    return nullptr;
}

bool TwkVirtualFolderServer::Term()
{
    // Saving must precede Clear, or the file would be written without profiles.
    const bool ok = TwkXmlListStore::Term();
    Clear();
    return ok;
}

bool TwkVirtualFolderServer::ReadRecord(const libtwk_xml::XmlTag& row, libqz::qzSharedPtr<TwkVirtualFolderItem>& record)
{
    record.Reset(new TwkVirtualFolderItem);
    ReadNamedAddresses(row, record->name, record->addresses);
    return !record->name.empty() && !record->addresses.empty();
}

void TwkVirtualFolderServer::WriteRecord(TwkXmlWriter& writer, const libqz::qzSharedPtr<TwkVirtualFolderItem>& record) const
{
    WriteNamedAddresses(writer, record->name, record->addresses);
}

}  // namespace twk
