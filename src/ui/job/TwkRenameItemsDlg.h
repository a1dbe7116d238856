#pragma once
// The batch rename dialog ("一括名前変更"): the user picks an operation in a tree, fills in its
// page, watches the preview list (current name, new name, the name before the last change and a
// status icon per row), renames with "実行" as often as wanted, undoes each row's last rename with
// "戻す" and closes with "終了".
//
// The preview runs on a task of the dialog's own, one job at a time: every change of a page cancels
// the running job, waits until the task is idle and starts a new one. The job reads and writes the
// rows under the dialog lock and applies the step outside it; its notices to the window are
// coalesced (one posted notice stands for every row stored since it was handled), so a long list
// never floods the user-interface thread.
//
// Renames run on the user-interface thread through the folder (RenameBatch: never replacing, chains
// and rings of names through a temporary name). The execution applies a step of its own, built from
// the same page, so the preview never advances its numbering. A new name that is unsafe (empty, ".",
// "..", with "/", too long) is refused with status 3 without asking the folder.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/tasks/TwkJobBase.h"
#include "libqz/qzObject.h"
#include "libqz/qzRefPtr.h"
#include "platform/ui/dialog.h"
#include "ui/base/TwkAnchoredDialog.h"
#include "ui/job/TwkRenameAlgo.h"

class QKeyEvent;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace twk {

class TwkRenameItemsDlg;
class TwkRenameItemsModel;
class TwkTask;
class TwkXFolder;

// One page of the dialog: a child dialog whose edits and check boxes report every change to the
// dialog (cMsgNotify, 0). Enter and Escape in a page act on the dialog.
class TwkRenamePage : public platform::ui::Dialog {
public:
    TwkRenamePage(platform::ui::DialogTemplate tpl, TwkRenameItemsDlg* owner);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // "参照" of the format page: the format menu.
    bool OnCommand(int id) override;

protected:
    // Enter runs the dialog's default button from inside a page, as in a dialog's own controls.
    void keyPressEvent(QKeyEvent* event) override;

private:
    TwkRenameItemsDlg* owner_;
};

class TwkRenameReplacePage : public TwkRenamePage {
public:
    static constexpr int kTemplateId = 457;
    explicit TwkRenameReplacePage(TwkRenameItemsDlg* owner);
};
class TwkRenameInsertPage : public TwkRenamePage {
public:
    static constexpr int kTemplateId = 458;
    explicit TwkRenameInsertPage(TwkRenameItemsDlg* owner);
};
class TwkRenameInsertAtPage : public TwkRenamePage {
public:
    static constexpr int kTemplateId = 459;
    explicit TwkRenameInsertAtPage(TwkRenameItemsDlg* owner);
};
class TwkRenameRemovePage : public TwkRenamePage {
public:
    static constexpr int kTemplateId = 460;
    explicit TwkRenameRemovePage(TwkRenameItemsDlg* owner);
};
class TwkRenameRemove2Page : public TwkRenamePage {
public:
    static constexpr int kTemplateId = 461;
    explicit TwkRenameRemove2Page(TwkRenameItemsDlg* owner);
};
class TwkRenameConvertFormatPage : public TwkRenamePage {
public:
    static constexpr int kTemplateId = 462;
    explicit TwkRenameConvertFormatPage(TwkRenameItemsDlg* owner);
};

// The preview job: applies its step to each row's current name, row after row, until the rows end
// or it is cancelled.
class TwkRenameItemUpdater : public libqz::qzObjectRoot<TwkRenameItemUpdater, TwkJobBase> {
public:
    static constexpr libqz::qzGuid kId{0x06152454, 0x4B22, 0x4F58, {0xA9, 0x37, 0xE3, 0xBF, 0xFA, 0xB9, 0x5A, 0x7F}};

    // Holds the step; the dialog is not held (it outlives its preview task).
    TwkRenameItemUpdater(libqz::qzRefPtr<TwkXRenameAlgo> step, TwkRenameItemsDlg* dialog);

    void Cancel() override { running_.store(false); }
    int DoJob() override;

private:
    libqz::qzRefPtr<TwkXRenameAlgo> step_;
    TwkRenameItemsDlg* dialog_;
    std::atomic<bool> running_{true};
};

class TwkRenameItemsDlg : public TwkAnchoredDialog {
public:
    static constexpr int kTemplateId = 455;
    static constexpr int kTreeId = 1046;
    static constexpr int kPagePlaceId = 1045;
    static constexpr int kListId = 1031;
    static constexpr int kUpdateId = 1055;
    static constexpr int kUndoId = 1056;
    static constexpr int kNodeCount = 19;
    static constexpr const char16_t* kRectKey = u"twk.dialog.rename";

    // Row status.
    static constexpr int32_t kStatusNone = 0;
    static constexpr int32_t kStatusRenamed = 1;
    static constexpr int32_t kStatusExists = 2;
    static constexpr int32_t kStatusFailed = 3;

    struct RenameItem {
        uint32_t itemId = 0;
        std::u16string name;
        std::u16string prevName;  // before the last rename done here; empty at first and after an undo
        std::u16string newName;   // the preview
        int32_t status = kStatusNone;
    };

    explicit TwkRenameItemsDlg(QWidget* parent = nullptr);
    ~TwkRenameItemsDlg() override;

    // The view helper's batch rename: the dialog over the items of the folder, run modally.
    static void Open(QWidget* owner, const std::vector<uint32_t>& ids, TwkXFolder* folder);

    // Holds the folder and makes one row per id whose item exists and answers its name.
    void SetItems(TwkXFolder* folder, const std::vector<uint32_t>& ids);
    // The row's current name (the preview job's read); false when the row does not exist or the
    // dialog lock is not taken in time.
    bool GetRenameItem(size_t index, std::u16string& name);
    // Stores the row's preview and announces it to the window.
    void SetRenameItem(size_t index, const std::u16string& name);

    bool OnInitDialog() override;
    // "実行" (button 1 and Enter): renames, and the dialog stays open.
    void OnOK() override;
    bool OnCommand(int id) override;
    void OnDestroy() override;
    // A node of the tree became the selected one (its index in the node table).
    void OnSelectNode(int index);
    void OnUpdateStatus();  // "更新"
    void OnUndo();          // "戻す"

    // ---- For the view and the tests
    size_t RowCount() const { return rows_.size(); }
    std::vector<RenameItem> Rows() const;  // a copy, taken under the dialog lock
    QTreeWidget* Tree() const;
    QTreeView* List() const;
    QTreeWidgetItem* NodeItem(int index) const;
    TwkRenamePage* Page(int templateId) const;
    TwkRenamePage* ShownPage() const { return shownPage_; }
    int CurrentNode() const { return currentNode_; }
    // The preview has ended (or none was started) and its last notice was handled.
    bool IsPreviewSettled() const;
    // The icon of a row (461, 458, 459, 460 or 0 for none).
    int RowIcon(size_t index) const;

protected:
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    friend class TwkRenameItemsModel;
    using StepBuilder = libqz::qzRefPtr<TwkXRenameAlgo> (*)(const TwkRenameItemsDlg&);
    struct Node {
        QTreeWidgetItem* item = nullptr;
        int page = 0;                 // the page's template id; 0: hides the page shown
        StepBuilder build = nullptr;  // none: a group node
    };

    void FillNodeTable();
    void ShowPage(int templateId);
    void PlacePage(TwkRenamePage* page);
    // Builds the current node's step and starts its preview; nothing for no node or a group node.
    void RebuildStep();
    void StartPreview();
    // Cancels a preview that has not finished and waits until the task is idle.
    void StopPreview();
    void OnRowsNotice();
    void RedrawAll();
    // Renames (or undoes) the rows in `rows` to `targets`; `undo` updates the names the other way.
    void RunRenames(const std::vector<size_t>& rows, const std::vector<std::u16string>& targets, bool undo);
    // The page value readers of the node table.
    std::u16string PageText(int templateId, int id) const;
    int32_t PageInt(int templateId, int id) const;
    bool PageCheck(int templateId, int id) const;

    static libqz::qzRefPtr<TwkXRenameAlgo> BuildReplace(const TwkRenameItemsDlg& d);
    static libqz::qzRefPtr<TwkXRenameAlgo> BuildTextNumber(const TwkRenameItemsDlg& d);
    static libqz::qzRefPtr<TwkXRenameAlgo> BuildNumberText(const TwkRenameItemsDlg& d);
    static libqz::qzRefPtr<TwkXRenameAlgo> BuildInsertAt(const TwkRenameItemsDlg& d);
    static libqz::qzRefPtr<TwkXRenameAlgo> BuildConvert83(const TwkRenameItemsDlg& d);
    static libqz::qzRefPtr<TwkXRenameAlgo> BuildFormat(const TwkRenameItemsDlg& d);
    template <int Kind>
    static libqz::qzRefPtr<TwkXRenameAlgo> BuildRemove(const TwkRenameItemsDlg& d);

    Node nodes_[kNodeCount];
    std::vector<TwkRenamePage*> pages_;  // children of the dialog
    TwkRenamePage* shownPage_ = nullptr;
    int currentNode_ = -1;
    int stepNode_ = -1;  // the node that built the current step

    mutable std::recursive_timed_mutex lock_;  // the dialog lock: the rows' fields
    libqz::qzRefPtr<TwkXFolder> folder_;
    std::vector<RenameItem> rows_;  // fixed once SetItems returns
    libqz::qzRefPtr<TwkTask> task_;
    libqz::qzRefPtr<TwkRenameItemUpdater> job_;
    libqz::qzRefPtr<TwkXRenameAlgo> step_;

    // Rows stored by the preview since the last handled notice (under the dialog lock).
    size_t dirtyFirst_ = SIZE_MAX;
    size_t dirtyLast_ = 0;
    bool noticePosted_ = false;
    platform::WindowHandle window_ = 0;

    TwkRenameItemsModel* model_ = nullptr;
};

}  // namespace twk
