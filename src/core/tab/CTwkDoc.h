#pragma once
// The document of one tab: it owns the tab's controller and the one reference to the tab's current
// folder, answers the tab's address and title, points to the tab's view server (owned by the tab's
// frame) and decides where a new tab starts and how a path handed to the program becomes an address.
//
// Documents are listed process-wide in creation order (not tab order): the saved last session walks
// them in that order. User-interface thread only, except GetFolder and GetAddress, which a folder's
// thread may call while the document lives.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "libqz/qzRefPtr.h"
#include "core/tab/TwkController.h"

namespace twk {

class TwkViewServer;
class TwkXFolder;

class CTwkDoc {
public:
    // The frame's reaction to a new title (the tab caption).
    using TitleChanged = std::function<void(const std::u16string& title)>;

    CTwkDoc();
    virtual ~CTwkDoc();
    CTwkDoc(const CTwkDoc&) = delete;
    CTwkDoc& operator=(const CTwkDoc&) = delete;

    TwkController& GetController() { return controller_; }

    // Closes and releases the folder held, then holds the new one (a reference added). A new folder
    // gets the document as its window and gives the tab its "NameInFolder" as title when it has one.
    void SetFolder(TwkXFolder* folder);
    // The current folder, or null.
    libqz::qzRefPtr<TwkXFolder> GetFolder();
    // The current folder's "Address" when it is a text; empty without a folder.
    std::u16string GetAddress();

    // A new tab: empty, or at twk.library.home.address when twk.home_on_newtab (default true) is
    // set and that address is not empty. True.
    virtual bool OnNewDocument();
    // A tab on an existing directory (through a link too); false for anything else, nothing posted.
    virtual bool OnOpenDocument(const std::u16string& path);
    // The address a directory opens at: "itemidlist:" + Base64 of its item-id list when that form
    // is parsed and some folder kind opens it, else "fs:" + the escaped path. Empty for a path that
    // is no directory.
    static std::u16string AddressOfDirectory(const std::u16string& path);

    const std::u16string& GetTitle() const { return title_; }
    void SetTitle(const std::u16string& title);
    void SetTitleChanged(TitleChanged changed) { titleChanged_ = std::move(changed); }

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    // Set by the tab's frame when it makes its client area; not owned.
    void SetViewServer(TwkViewServer* server) { viewServer_ = server; }
    TwkViewServer* GetViewServer() const { return viewServer_; }

    // Every live document in creation order.
    static std::vector<CTwkDoc*> GetAllDocuments();

private:
    TwkController controller_;
    TwkViewServer* viewServer_ = nullptr;
    // The folder pointer is read by folder threads (GetFolder); its changes happen on the UI thread.
    mutable std::mutex folderLock_;
    libqz::qzRefPtr<TwkXFolder> folder_;
    std::u16string title_;
    TitleChanged titleChanged_;
    bool modified_ = false;
};

}  // namespace twk
