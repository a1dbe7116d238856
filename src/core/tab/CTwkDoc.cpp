/*
 * Keeps one tab's folder, title and address, and lists the live documents process-wide. Navigation
 * is a round trip: OnNewDocument and OnOpenDocument only hand an address to the controller, which
 * posts it to itself and later calls SetFolder with the opened folder. SetFolder is the one place
 * where the held folder changes. Readers on other threads go through GetFolder, which hands out a
 * counted reference taken under the folder lock.
 */
#include "core/tab/CTwkDoc.h"

#include <algorithm>

#include "libqz/qzRefPtr.h"
#include "libqz/qzValue.h"
#include "platform/fs/path_kind.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/items/TwkXFolder.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Config.h"

namespace twk {

namespace {

// Live documents in creation order; user-interface thread.
std::vector<CTwkDoc*>& Documents()
{
    static std::vector<CTwkDoc*> documents;
    return documents;
}

bool SomeFolderKindOpens(const std::u16string& address)
{
    TwkSys* sys = CoreSys();
    if (!sys) return false;
    return libqz::qzAdopt(sys->folderFactories.FindFactory(address)) != nullptr;
}

}  // namespace

CTwkDoc::CTwkDoc()
{
    controller_.SetDocument(this);
    Documents().push_back(this);
}

CTwkDoc::~CTwkDoc()
{
    auto& documents = Documents();
    // Leaves the list before the folder is closed, so a walk of the list started during that close
    // no longer finds this document.
    documents.erase(std::remove(documents.begin(), documents.end(), this), documents.end());
    SetFolder(nullptr);
}

std::vector<CTwkDoc*> CTwkDoc::GetAllDocuments() { return Documents(); }

void CTwkDoc::SetFolder(TwkXFolder* folder)
{
    // Close runs on the reference taken out, after the exchange is done, so GetFolder already
    // returns the new folder or null while the old one closes.
    if (libqz::qzRefPtr<TwkXFolder> old = libqz::qzExchangeLocked(folderLock_, folder_, libqz::qzShare(folder))) {
        old->Close();
        // The folder may outlive the tab in another holder: it must not reach a gone document.
        if (old.get() != folder) old->SetWindow(nullptr);
    }
    if (!folder) return;
    folder->SetWindow(this);
    libqz::qzValue name;
    // A folder without a text for this key leaves the previous title standing; a null text clears
    // it.
    if (folder->GetInfo(u"NameInFolder", name) && name.GetKind() == libqz::qzValue::kWideString) {
        const char16_t* text = name.GetWideString();
        SetTitle(text ? std::u16string(text) : std::u16string());
    }
}

libqz::qzRefPtr<TwkXFolder> CTwkDoc::GetFolder() { return libqz::qzCopyLocked(folderLock_, folder_); }

std::u16string CTwkDoc::GetAddress()
{
    // The counted reference keeps the folder alive through GetInfo even if the user-interface
    // thread replaces it meanwhile.
    libqz::qzRefPtr<TwkXFolder> folder = GetFolder();
    if (!folder) return {};
    std::u16string address;
    libqz::qzValue value;
    if (folder->GetInfo(u"Address", value) && value.GetKind() == libqz::qzValue::kWideString && value.GetWideString())
        address = value.GetWideString();
    return address;
}

void CTwkDoc::SetTitle(const std::u16string& title)
{
    title_ = title;
    if (titleChanged_) titleChanged_(title_);
}

bool CTwkDoc::OnNewDocument()
{
    // Returns true on each path: a tab without a home address is a valid empty tab.
    if (!util::GetConfigBool(u"twk.home_on_newtab", true)) return true;
    const std::u16string home = util::GetConfigString(u"twk.library.home.address", u"");
    if (!home.empty()) controller_.SetAddress(home);
    return true;
}

std::u16string CTwkDoc::AddressOfDirectory(const std::u16string& path)
{
    if (!platform::IsFolder(path)) return {};
    // The item-id list form is the designed one, but only a folder kind that opens it makes it
    // useful; otherwise the tab would stay empty.
    const std::u16string list = util::PathToItemIdListString(path);
    if (!list.empty()) {
        std::u16string address = util::AppendAddressField(u"itemidlist", list);
        // Factories are looked up for the finished address, so the answer matches the lookup the
        // controller repeats when it opens it.
        if (SomeFolderKindOpens(address)) return address;
    }
    return util::MakeAddress(u"fs", path);
}

bool CTwkDoc::OnOpenDocument(const std::u16string& path)
{
    const std::u16string address = AddressOfDirectory(path);
    if (address.empty()) return false;
    controller_.SetAddress(address);
    return true;
}

}  // namespace twk
