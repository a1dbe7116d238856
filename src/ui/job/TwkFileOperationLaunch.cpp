/*
 * Turns view commands into queued file-operation jobs, each with a progress dialog. A command
 * gathers the selection, target folder and dialog answers through the context's functions, giving
 * up with false as soon as one is absent, and fills a request. The request goes through Launch to
 * the context's own launcher or to LaunchFileOperation, which has NewFileOperationJob build the
 * job, hands it to a dialog and queues it last. The request carries its target as a bare pointer,
 * so the calling code holds a reference until the launch returns. The table of job factories is
 * shared by the whole process and guarded by one mutex.
 */
#include "ui/job/TwkFileOperationLaunch.h"

#include <array>
#include <mutex>

#include "ui/job/TwkCopyFilesJob.h"
#include "ui/job/TwkDeleteFileJob.h"
#include "ui/job/TwkArchiveJobs.h"
#include "ui/job/TwkItemJobs.h"
#include "ui/job/TwkSimpleProgressJobDlg.h"
#include "libqz/qzRefPtr.h"
#include "platform/text/qstring.h"
#include "platform/ui/ui_seam.h"
#include "core/base/TwkAppLink.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/items/TwkXFolder.h"

namespace twk {

namespace {

// Sizes the factory table from the last enumerator: Delete is 9, so there are 10 slots. A kind
// added after Delete would index past the end unless this line changes too.
constexpr size_t kKindCount = static_cast<size_t>(TwkFileOperationKind::Delete) + 1;

// Guards g_factories. Assigning a std::function while another thread copies it is a data race, so
// both uses below take the lock.
std::mutex g_factoryLock;
std::array<TwkFileOperationJobFactory, kKindCount> g_factories;

// Gives a counted reference, or null both when the function is not wired and when the tab has no
// folder; callers treat the two alike.
libqz::qzRefPtr<TwkXFolder> CurrentFolder(const TwkFileOperationContext& context)
{
    return context.currentFolder ? context.currentFolder() : nullptr;
}

std::vector<std::u16string> Selected(const TwkFileOperationContext& context)
{
    return context.selectedAddresses ? context.selectedAddresses() : std::vector<std::u16string>{};
}

bool Launch(const TwkFileOperationContext& context, const TwkFileOperationRequest& request)
{
    // A launcher in the context replaces the whole sequence, task manager check and dialog
    // included, and its answer becomes the command's answer.
    if (context.launch) return context.launch(request);
    return LaunchFileOperation(request, context.view);
}

// A job for the selection into the given target, or into the current folder when none is given.
bool StartWithTarget(const TwkFileOperationContext& context, TwkFileOperationRequest request, TwkXFolder* target)
{
    // An empty selection ends here, before the current folder is even asked for.
    if (request.sources.empty()) return false;
    // Keeps the current folder referenced until Launch returns, because request.target is only a
    // bare pointer. With a target given, the caller's reference does that work and this one stays
    // null.
    libqz::qzRefPtr<TwkXFolder> current = target ? nullptr : CurrentFolder(context);
    request.target = target ? target : current.get();
    if (!request.target) return false;
    return Launch(context, request);
}

}  // namespace

// Returns static literals that nobody frees. A value outside the enum gives an empty string and
// not null, so a std::u16string can be built from the result without a check.
const char16_t* FileOperationCaption(TwkFileOperationKind kind)
{
    switch (kind) {
    case TwkFileOperationKind::Copy:
        return u"ファイルのコピー";
    case TwkFileOperationKind::Move:
        return u"ファイルの移動";
    case TwkFileOperationKind::CreateLink:
        return u"ショートカットの作成";
    case TwkFileOperationKind::Launch:
        return u"起動中";
    case TwkFileOperationKind::Duplicate:
        return u"ファイルの複製";
    case TwkFileOperationKind::ModifyAttributes:
        return u"属性の変更";
    case TwkFileOperationKind::Touch:
        return u"日付更新";
    case TwkFileOperationKind::Pack:
        return u"書庫作成";
    case TwkFileOperationKind::Unpack:
        return u"書庫解凍";
    case TwkFileOperationKind::Delete:
        return u"ファイルの削除";
    }
    return u"";
}

void SetFileOperationJobFactory(TwkFileOperationKind kind, TwkFileOperationJobFactory factory)
{
    // Installing an empty function brings the built-in job back, since NewFileOperationJob tests
    // the stored factory before calling it. The kind is used as an index without a range check.
    std::lock_guard guard(g_factoryLock);
    g_factories[static_cast<size_t>(kind)] = std::move(factory);
}

TwkFileOperationJob* NewFileOperationJob(const TwkFileOperationRequest& request)
{
    TwkFileOperationJob* job = nullptr;
    TwkFileOperationJobFactory factory;
    {
        // The factory is copied under the lock and called after it is released, so a factory may
        // itself call SetFileOperationJobFactory without deadlocking on this non-recursive mutex.
        std::lock_guard guard(g_factoryLock);
        factory = g_factories[static_cast<size_t>(request.kind)];
    }
    switch (request.kind) {
    case TwkFileOperationKind::Copy:
        job = TwkCopyFilesJob::Create();
        break;
    case TwkFileOperationKind::Move:
        job = TwkMoveFilesJob::Create();
        break;
    case TwkFileOperationKind::Duplicate:
        job = TwkDuplicateFileJob::Create(request.sourceAddress, request.newName);
        break;
    case TwkFileOperationKind::Delete:
        job = TwkDeleteFileJob::Create(request.deleteMode);
        break;
    // The other kinds can be made by an installed factory instead (tests record requests so).
    case TwkFileOperationKind::ModifyAttributes:
        job = factory ? factory(request) : TwkModifyItemAttribJob::Create(request.attributes, request.attributeMask, request.recurse);
        break;
    case TwkFileOperationKind::Touch:
        job = factory ? factory(request) : TwkTouchItemJob::Create();
        break;
    case TwkFileOperationKind::CreateLink:
        job = factory ? factory(request) : TwkCreateLinkJob::Create();
        break;
    case TwkFileOperationKind::Launch:
        job = factory ? factory(request) : TwkLaunchItemJob::Create(request.sourceAddress);
        break;
    case TwkFileOperationKind::Pack:
        // The braces in the built-in branch fill the pack options by position: name, format,
        // compression, per item, password. Format and compression are both int32_t, so swapping
        // them would still compile.
        job = factory ? factory(request)
                      : TwkPackJob::Create({request.archiveName, request.format, request.compression, request.perItem, request.password});
        break;
    case TwkFileOperationKind::Unpack:
        job = factory ? factory(request) : TwkUnpackJob::Create();
        break;
    }
    // Null comes from a failed Create or from a factory that declined; either way no setter may be
    // called.
    if (!job) return nullptr;
    // The cast holds because copy and move jobs come from the built-in classes above and not from
    // a factory. Mode 0 leaves the job's own setting untouched.
    if (request.conflictMode != 0 && (request.kind == TwkFileOperationKind::Copy || request.kind == TwkFileOperationKind::Move))
        static_cast<TwkTransferFilesJob*>(job)->SetMode(request.conflictMode);
    if (request.target) job->SetTargetFolder(request.target);
    // A duplicate job already got its single source address in Create, and its request leaves
    // sources empty, so there is no list to pass.
    if (request.kind != TwkFileOperationKind::Duplicate) job->SetSourceAddresses(request.sources);
    return job;
}

bool LaunchFileOperation(const TwkFileOperationRequest& request, QWidget* parent)
{
    // Checked before any job exists, so this failure leaves no job reference to release and no
    // dialog to take down.
    TwkTaskManager* manager = CoreTaskManager();
    if (!manager || !manager->IsStarted()) {
        LogText(u"error:LaunchFileOperation: no task manager; nothing started.");
        return false;
    }
    TwkFileOperationJob* job = NewFileOperationJob(request);
    if (!job) return false;
    TwkProgressDialogList& list = TwkProgressDialogList::Current();
    auto* dialog = new TwkSimpleProgressJobDlg(parent, list.Handle());
    const std::u16string caption = FileOperationCaption(request.kind);
    dialog->SetCaption(caption);
    dialog->SetFirstLine(caption);
    // The creator's reference passes to the dialog; the task manager takes one of its own.
    dialog->SetJob(job);
    // The window is created only after the captions and the job are set, so it has both from the
    // start.
    dialog->Create();
    list.Add(dialog);
    // Queued last: a worker may pick the job up at once, and by then the dialog is attached to it
    // and stands in the list. The true below therefore means queued, not finished.
    manager->PushJobToQueue(job, TwkTaskManager::kPushOndemand);
    return true;
}

// A null target means the current folder, as StartWithTarget decides. The conflict mode stays 0,
// so name conflicts are asked about during the copy.
bool CopyItemsTo(const TwkFileOperationContext& context, TwkXFolder* target, const std::vector<std::u16string>& sources)
{
    TwkFileOperationRequest request;
    request.kind = TwkFileOperationKind::Copy;
    request.sources = sources;
    return StartWithTarget(context, std::move(request), target);
}

// Follows the same path as CopyItemsTo and differs only in the kind, so the null target and
// conflict rules are the same.
bool MoveItemsTo(const TwkFileOperationContext& context, TwkXFolder* target, const std::vector<std::u16string>& sources)
{
    TwkFileOperationRequest request;
    request.kind = TwkFileOperationKind::Move;
    request.sources = sources;
    return StartWithTarget(context, std::move(request), target);
}

namespace {

// Copy-to and move-to ask for the target first, then look at the selection.
bool RunToChosenTarget(const TwkFileOperationContext& context, bool move)
{
    if (!context.chooseTargetFolder) return false;
    libqz::qzRefPtr<TwkXFolder> target = context.chooseTargetFolder();
    // A cancelled chooser must stop here: passed on as null, the target would be read as "use the
    // current folder", and the files would land there.
    if (!target) return false;
    const std::vector<std::u16string> sources = Selected(context);
    if (sources.empty()) return false;
    // The local reference keeps the chosen folder alive while its bare pointer travels through the
    // request.
    return move ? MoveItemsTo(context, target.get(), sources) : CopyItemsTo(context, target.get(), sources);
}

}  // namespace

bool RunCopyToCommand(const TwkFileOperationContext& context) { return RunToChosenTarget(context, false); }

bool RunMoveToCommand(const TwkFileOperationContext& context) { return RunToChosenTarget(context, true); }

bool RunDuplicateCommand(const TwkFileOperationContext& context)
{
    if (!context.firstSelected) return false;
    const auto item = context.firstSelected();
    // The pair holds the file name first and the address second. The name only fills the input
    // box; the address identifies the source.
    if (!item || item->first.empty()) return false;
    std::optional<std::u16string> name;
    // Both dialogs give nothing on Cancel, so one test of name below serves both. The platform
    // dialog needs its texts converted to QString and the answer converted back.
    if (context.askText) {
        name = context.askText(u"複製", item->first);
    } else if (auto typed = platform::ui::AskText(context.view, platform::ToQString(u"複製"), QString(), platform::ToQString(item->first))) {
        name = platform::FromQString(*typed);
    }
    if (!name) return false;
    // Asked for after the dialog closes, so the copy goes to the folder the tab shows at that
    // moment. The reference must outlive Launch.
    libqz::qzRefPtr<TwkXFolder> current = CurrentFolder(context);
    if (!current) return false;
    TwkFileOperationRequest request;
    request.kind = TwkFileOperationKind::Duplicate;
    request.target = current.get();
    request.sourceAddress = item->second;
    request.newName = *name;
    return Launch(context, request);
}

bool RunModifyAttributesCommand(const TwkFileOperationContext& context)
{
    TwkFileOperationRequest request;
    request.kind = TwkFileOperationKind::ModifyAttributes;
    request.sources = Selected(context);
    // Tested before the dialog opens, so the user is not asked for attributes that would apply to
    // nothing.
    if (request.sources.empty() || !context.attributeDialog) return false;
    // Read-only, hidden and archive all ticked and all chosen for change, sub-folders included.
    const auto chosen = context.attributeDialog({0x23, 0x23, true});
    if (!chosen) return false;
    // Values count only where the mask has a bit. With values 1 and mask 3, read-only is set,
    // hidden is cleared, and archive (0x20) stays as each entry has it.
    request.attributes = chosen->values;
    request.attributeMask = chosen->mask;
    request.recurse = chosen->recurse;
    // Goes straight to Launch because attributes are changed in place: the target stays null and
    // NewFileOperationJob then sets none.
    return Launch(context, request);
}

bool RunTouchCommand(const TwkFileOperationContext& context)
{
    TwkFileOperationRequest request;
    request.kind = TwkFileOperationKind::Touch;
    request.sources = Selected(context);
    if (request.sources.empty()) return false;
    return Launch(context, request);
}

bool RunPackCommand(const TwkFileOperationContext& context)
{
    TwkFileOperationRequest request;
    request.kind = TwkFileOperationKind::Pack;
    request.sources = Selected(context);
    if (request.sources.empty() || !context.packDialog) return false;
    // The default-built preset opens the dialog with format 0, compression -1 and per item off.
    const auto chosen = context.packDialog({});
    if (!chosen) return false;
    request.archiveName = chosen->archiveName;
    request.format = chosen->format;
    request.compression = chosen->compression;
    request.perItem = chosen->perItem;
    request.password = chosen->password;
    // Null puts the archive in the current folder. That folder is looked up only now, so a tab
    // without one returns false after the dialog was answered.
    return StartWithTarget(context, std::move(request), nullptr);
}

bool RunUnpackCommand(const TwkFileOperationContext& context)
{
    TwkFileOperationRequest request;
    request.kind = TwkFileOperationKind::Unpack;
    request.sources = Selected(context);
    // No check of the selection is needed here, since StartWithTarget refuses an empty one.
    return StartWithTarget(context, std::move(request), nullptr);
}

bool RunUnpackToCommand(const TwkFileOperationContext& context)
{
    // Unpack-to looks at the selection first and asks for the target only when there is one.
    TwkFileOperationRequest request;
    request.kind = TwkFileOperationKind::Unpack;
    request.sources = Selected(context);
    if (request.sources.empty() || !context.chooseTargetFolder) return false;
    libqz::qzRefPtr<TwkXFolder> target = context.chooseTargetFolder();
    // Cancel has to end the command here, because StartWithTarget would take a null target for the
    // current folder and unpack there.
    if (!target) return false;
    return StartWithTarget(context, std::move(request), target.get());
}

}  // namespace twk
