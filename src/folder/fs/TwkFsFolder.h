#pragma once
// The folder kind of "fs:" addresses: a directory of the local or a mounted network file system,
// named by its "/" path. It lists the directory on a thread of its own (TwkFsFolderItemEnumerator)
// and carries out every item operation: copy and move into it, create, rename and delete, the last
// through the freedesktop Trash or by erasing.
//
// Paths are never cut: a name that is empty, "." or "..", or holds "/" or NUL, and a path longer
// than the system takes, are refused with E_FAIL before anything is touched. Copy, move and create
// also take a relative path of such names below the folder, through existing real folders only. Operations act on a
// symbolic link itself and never follow one into a tree. Names keep their bytes (lossless wide
// mapping), so a name that is not valid UTF-8 is handled as itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "folder/common/TwkFolder.h"
#include "libqz/qzObject.h"
#include "libqz/qzRefPtr.h"
#include "platform/fs/change_notify.h"
#include "platform/window/window.h"

namespace twk {

class TwkMsgWnd;

class TwkFsFolder : public libqz::qzObjectRoot<TwkFsFolder, TwkFolder> {
public:
    // The kind answers the folder class id itself.
    static constexpr libqz::qzGuid kId = TwkFolder::kId;

    // A new folder (count 1) for the address, or null when its path is unusable.
    static TwkFsFolder* Make(const std::u16string& address);
    ~TwkFsFolder() override;

    // Closing ends the change notification first, so a closed folder reacts to nothing.
    void Close() override;

    // ---- change notification (TwkFsFolder_ChangeNotify.cpp)
    //
    // The folder follows the changes of its own directory: it registers with the notification
    // service for the window (the tab controller's hidden window) and message number given, and its
    // handler, connected to the window's signal, takes only its own registration's notifications.
    // Deletions remove the item, renames in place re-read it under its id (304), updates re-read it
    // (305), and an update-directory enumerates again, adding what is new. Creations reach only
    // folders that answer "FullItemIdList"; a plain folder has them folded into one update-directory
    // after a burst. Everything runs on the window's (user-interface) thread.

    // The tab's document: the folder registers on its controller's hidden window with the
    // controller's next message number; null (the folder leaves the tab) ends the registration.
    void SetWindow(CTwkDoc* document) override;
    // On registers through the document as SetWindow does; off ends the registration.
    void EnableChangeNotify(bool on);
    // Registers on the window with the message (folded into 0x803A-0x804A), replacing an earlier
    // registration. False when nothing was registered (logged).
    bool EnableChangeNotify(TwkMsgWnd* window, UINT message);
    // Ends the registration and disconnects the handler.
    void DisableChangeNotify();
    bool IsChangeNotifyEnabled() const { return notifyId_ != 0; }
    // The registration's message number (0 when not registered).
    UINT GetChangeNotifyMessage() const { return notifyId_ ? notifyMessage_ : 0; }
    // Runs one notification as the handler does after taking it.
    void DispatchChangeNotify(const platform::ChangeNotification& notification);

    const std::u16string& GetPath() const { return path_; }

    TwkXJob* CreateItemEnumerator() override;
    bool GetInfo(const std::u16string& name, libqz::qzValue& value) override;
    bool GetAddressParts(TwkAddressParts& parts) override;

    HRESULT CopyTo(HRESULT& result, const std::u16string& source, const std::u16string& targetName,
                   uint32_t conflictFlags) override;
    HRESULT MoveTo(HRESULT& result, const std::u16string& source, const std::u16string& targetName,
                   uint32_t conflictFlags) override;
    HRESULT CreateItem(HRESULT& result, const std::u16string& name, const TwkCreateItemArgs& args) override;
    HRESULT RenameItem(HRESULT& result, uint32_t itemId, const std::u16string& newName) override;
    HRESULT DeleteItem(HRESULT& result, uint32_t itemId, uint32_t deleteFlags) override;

    // Deletes a file or a whole tree with an erase mode (one of the erase bits of the delete
    // flags). Links are removed themselves, never followed or overwritten through; the walk stays
    // on the tree's file system. The first failure ends the walk and is the answer.
    HRESULT DeleteTree(HRESULT& result, const std::u16string& path, uint32_t mode);
    // Erases one file with the mode; E_FAIL without an erase bit. A link is removed as itself,
    // never overwritten through. Needs no folder (the delete job erases with it too). On failure
    // errno says why (ECANCELED when cancelled, asked before each block, stopped it).
    static HRESULT DeleteFile(HRESULT& result, const std::u16string& path, uint32_t mode,
                              const std::function<bool()>& cancelled = {});

    // The test seam for the rename race: runs between the existence test and the rename.
    static void SetBeforeRenameHook(void (*hook)(const std::string& from, const std::string& to));

    // True for a name a folder may hold as one entry (not empty, ".", "..", no "/" or NUL).
    static bool IsValidEntryName(std::u16string_view name);

protected:
    HRESULT OnSetAddress() override;
    // A kind that names its folder otherwise (by an item-id list) sets the path it parsed. Without an
    // absolute path the folder refuses every operation on names inside it.
    void SetPath(std::u16string path) { path_ = std::move(path); }
    // The item gets the path of the new name after all its values were cleared, and is read again.
    // The view's selection and focus marks stay.
    virtual void ReloadItem(TwkXItem* item, const std::u16string& newName);
    // Clears all of the item's values before it is read again, keeping the folder's link to it and
    // the view's selection and focus marks.
    static void ClearItemForReload(TwkXItem* item);

    // The handler on the window's signal.
    void OnChangeNotify(uint32_t code, void* payload);
    void OnChangeNotify_Create(const std::string& path);
    void OnChangeNotify_Delete(const std::string& path);
    void OnChangeNotify_Rename(const std::string& from, const std::string& to);
    void OnChangeNotify_Update(const std::string& path);
    void OnChangeNotify_UpdateDir();
    // Drops the items whose entries are gone (after notifications were lost).
    void DropVanishedItems();
    // Whether the folder adds created entries itself: the folders that answer "FullItemIdList".
    bool AddsCreatedItems();

private:
    // path + "/" + name as bytes; false for a bad name or a path that does not fit.
    bool ChildPath(std::u16string_view name, std::string& out) const;
    // As ChildPath for a relative path of plain names joined by "/" below the folder ("sub/file"),
    // as copy, move and create take it; every folder on the way must exist as a real folder.
    bool SubPath(std::u16string_view name, std::string& out) const;
    HRESULT Transfer(HRESULT& result, const std::u16string& source, const std::u16string& targetName,
                     uint32_t conflictFlags, bool move);

    // The folder's own path bytes, and the entry name of a path directly in it (false elsewhere).
    std::string PathBytes() const;
    bool NameInFolder(const std::string& path, std::u16string& name) const;
    // The held item of a path directly in the folder (one reference), its name in name; else null.
    libqz::qzRefPtr<TwkXItem> HeldEntry(const std::string& path, std::u16string& name);
    // Whether the item already holds the size, write time and attributes the entry has now.
    static bool ShowsEntry(TwkXItem* item, const std::string& path);

    std::u16string path_;

    // Change notification; user-interface thread.
    uint32_t notifyId_ = 0;
    UINT notifyMessage_ = 0;
    platform::WindowHandle notifyWindow_ = 0;
    TwkMsgWnd* notifySignal_ = nullptr;
    libqz::qzSignal::Handle notifyConnection_ = nullptr;
    std::optional<platform::ChangeNotification> lastNotify_;
    bool dropVanished_ = false;  // the next directory update first drops vanished items
};

}  // namespace twk
