#pragma once
// Lists a folder of the shell namespace (TwkItemIdListFolder) on the enumerator's thread, as the
// namespace gives its children (platform::shell::Folder::EnumObjects), hidden entries left out.
// For the computer it lists the drives itself first: local drives in mount-table order, then the
// network drives; the namespace's own listing of the computer then adds none of them twice. Every
// item is a file-system item that carries its lists ("File.FullItemIdList", and "File.ItemIdList"
// relative to the folder) and is read from them at once.

#include "libqz/qzObject.h"
#include "core/tasks/TwkItemEnumeratorBase.h"

namespace twk {

class TwkItemIdListFolder;

class TwkItemIdListFolderItemEnumerator : public libqz::qzObjectRootHelper<TwkItemEnumeratorBase> {
public:
    static constexpr libqz::qzGuid kId{0x0F83F1D5, 0x54E9, 0x4783, {0x96, 0xD6, 0xF5, 0xA2, 0xBD, 0x9B, 0x7D, 0x4A}};

    // A new enumerator (count 1) holding a reference to the folder.
    static TwkItemIdListFolderItemEnumerator* Make(TwkItemIdListFolder* folder);

protected:
    // 0 after a whole (or cancelled) listing; -1 when the folder is no file-system folder, its list
    // does not decode, or the namespace cannot list it (the drives listed before stay).
    int OnExecMain() override;

private:
    TwkItemIdListFolder* folder_ = nullptr;  // the base holds the reference
};

}  // namespace twk
