#pragma once
// Lists a file-system folder on the enumerator's thread: one item per entry, in the order the file
// system gives them, each read from the listing's own status call and handed to the folder at once
// so the view fills while the listing runs. A folder that cannot be read ends the step with a
// failure (its result and a log line), never as an empty success.

#include "libqz/qzObject.h"
#include "core/tasks/TwkItemEnumeratorBase.h"

namespace twk {

class TwkFsFolder;

class TwkFsFolderItemEnumerator : public libqz::qzObjectRootHelper<TwkItemEnumeratorBase> {
public:
    static constexpr libqz::qzGuid kId{0xBADE0F08, 0x597F, 0x4136, {0x9A, 0x95, 0x4E, 0x2E, 0x2B, 0xDE, 0xF6, 0x7D}};

    // A new enumerator (count 1) holding a reference to the folder.
    static TwkFsFolderItemEnumerator* Make(TwkFsFolder* folder);

protected:
    // 0 after a whole (or cancelled) listing; -1 without a folder path or when the folder cannot be
    // read (the job's result then says why).
    int OnExecMain() override;
};

}  // namespace twk
