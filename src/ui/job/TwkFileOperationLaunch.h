#pragma once
// How the views start file-operation jobs: one launch sequence for every job kind (create the job,
// give it its target, sources and fields, attach a modeless progress dialog, add that dialog to the
// main frame's list, push the job on demand), and the view commands that use it.
//
// The commands reach the view through a small context of functions (current folder, chosen target,
// selection, dialogs), so the view helper wires them and tests answer them. A job factory installed
// for a kind other than copy, move, duplicate and delete makes that kind's jobs instead of the
// built-in ones.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "libqz/qzRefPtr.h"

class QWidget;

namespace twk {

class TwkFileOperationJob;
class TwkXFolder;

enum class TwkFileOperationKind { Copy,
                                  Move,
                                  CreateLink,
                                  Launch,
                                  Duplicate,
                                  ModifyAttributes,
                                  Touch,
                                  Pack,
                                  Unpack,
                                  Delete };

// Everything a launch gives a job. The target is not held here (the job takes its own reference).
struct TwkFileOperationRequest {
    TwkFileOperationKind kind = TwkFileOperationKind::Copy;
    TwkXFolder* target = nullptr;
    std::vector<std::u16string> sources;
    // Copy and move: the answer to every name conflict, given beforehand (0: ask).
    uint32_t conflictMode = 0;
    // Duplicate.
    std::u16string sourceAddress;
    std::u16string newName;
    // Attributes: read-only 1, hidden 2, archive 0x20.
    uint32_t attributes = 0;
    uint32_t attributeMask = 0;
    bool recurse = true;
    // Pack: format 0 zip, 1 lzh, 2 cab, 3 7z, 4 tar, 5 bz2, 6 tgz; compression -1 default, 0 store.
    std::u16string archiveName;
    int32_t format = 0;
    int32_t compression = -1;
    bool perItem = false;
    std::u16string password;
    // Unpack.
    bool folderPerArchive = true;
    // Delete.
    uint32_t deleteMode = 0;
};

// The progress dialog's caption of each kind.
const char16_t* FileOperationCaption(TwkFileOperationKind kind);

// Makes the job of a kind in place of the built-in one (one reference for the caller, null on
// failure); it sets the kind's own fields from the request.
using TwkFileOperationJobFactory = std::function<TwkFileOperationJob*(const TwkFileOperationRequest& request)>;
void SetFileOperationJobFactory(TwkFileOperationKind kind, TwkFileOperationJobFactory factory);

// The job for a request with its target, sources and fields set (one reference), or null.
TwkFileOperationJob* NewFileOperationJob(const TwkFileOperationRequest& request);

// The launch sequence. The dialog's parent is the view (null: a window of its own). False when
// no job could be made or no task manager runs; then nothing was shown or started.
bool LaunchFileOperation(const TwkFileOperationRequest& request, QWidget* parent);

// What the commands need of the view.
struct TwkFileOperationContext {
    QWidget* view = nullptr;
    std::function<libqz::qzRefPtr<TwkXFolder>()> currentFolder;       // null when the tab has no folder
    std::function<libqz::qzRefPtr<TwkXFolder>()> chooseTargetFolder;  // the tab chooser; null when cancelled
    std::function<std::vector<std::u16string>()> selectedAddresses;   // "Private.Address" of each
    // The first selected item's "File.Name" and "Private.Address"; nothing without a selection.
    std::function<std::optional<std::pair<std::u16string, std::u16string>>()> firstSelected;
    // The one-line input dialog (prompt, initial text); nothing on Cancel. Empty: the platform's.
    std::function<std::optional<std::u16string>(const std::u16string& prompt, const std::u16string& text)> askText;
    // The attribute dialog, preset (values, mask, recurse); the chosen ones, nothing on Cancel.
    struct Attributes {
        uint32_t values = 0;
        uint32_t mask = 0;
        bool recurse = true;
    };
    std::function<std::optional<Attributes>(const Attributes& preset)> attributeDialog;
    // The pack dialog, preset (format 0, compression -1, per item off); nothing on Cancel.
    struct Pack {
        std::u16string archiveName;
        int32_t format = 0;
        int32_t compression = -1;
        bool perItem = false;
        std::u16string password;
    };
    std::function<std::optional<Pack>(const Pack& preset)> packDialog;
    // The launch (empty: LaunchFileOperation with the view as parent).
    std::function<bool(const TwkFileOperationRequest&)> launch;
};

// The view commands; each answers whether it started a job.
bool CopyItemsTo(const TwkFileOperationContext& context, TwkXFolder* target, const std::vector<std::u16string>& sources);
bool MoveItemsTo(const TwkFileOperationContext& context, TwkXFolder* target, const std::vector<std::u16string>& sources);
bool RunCopyToCommand(const TwkFileOperationContext& context);
bool RunMoveToCommand(const TwkFileOperationContext& context);
bool RunDuplicateCommand(const TwkFileOperationContext& context);
bool RunModifyAttributesCommand(const TwkFileOperationContext& context);
bool RunTouchCommand(const TwkFileOperationContext& context);
bool RunPackCommand(const TwkFileOperationContext& context);
bool RunUnpackCommand(const TwkFileOperationContext& context);
bool RunUnpackToCommand(const TwkFileOperationContext& context);

}  // namespace twk
