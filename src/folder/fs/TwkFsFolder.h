#pragma once
// The folder kind of "fs:" addresses: a directory of the local or a mounted network file system,
// named by its "/" path. It lists the directory on a thread of its own (TwkFsFolderItemEnumerator)
// and carries out every item operation: copy and move into it, create, rename and delete, the last
// through the freedesktop Trash or by erasing.
//
// Paths are never cut: a name that is empty, "." or "..", or holds "/" or NUL, and a path longer
// than the system takes, are refused with E_FAIL before anything is touched. Operations act on a
// symbolic link itself and never follow one into a tree. Names keep their bytes (lossless wide
// mapping), so a name that is not valid UTF-8 is handled as itself.

#include <cstdint>
#include <string>

#include "folder/common/TwkFolder.h"
#include "libqz/qzObject.h"

namespace twk {

class TwkFsFolder : public libqz::qzObjectRoot<TwkFsFolder, TwkFolder> {
public:
    // The kind answers the folder class id itself.
    static constexpr libqz::qzGuid kId = TwkFolder::kId;

    // A new folder (count 1) for the address, or null when its path is unusable.
    static TwkFsFolder* Make(const std::u16string& address);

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
    // Erases one file with the mode; E_FAIL without an erase bit.
    HRESULT DeleteFile(HRESULT& result, const std::u16string& path, uint32_t mode);

    // The test seam for the rename race: runs between the existence test and the rename.
    static void SetBeforeRenameHook(void (*hook)(const std::string& from, const std::string& to));

    // True for a name a folder may hold as one entry (not empty, ".", "..", no "/" or NUL).
    static bool IsValidEntryName(std::u16string_view name);

protected:
    HRESULT OnSetAddress() override;
    // The item gets the path of the new name after all its values were cleared, and is read again.
    void ReloadItem(TwkXItem* item, const std::u16string& newName);

private:
    // path + "/" + name as bytes; false for a bad name or a path that does not fit.
    bool ChildPath(std::u16string_view name, std::string& out) const;
    HRESULT Transfer(HRESULT& result, const std::u16string& source, const std::u16string& targetName,
                     uint32_t conflictFlags, bool move);

    std::u16string path_;
};

}  // namespace twk
