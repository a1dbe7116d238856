#pragma once
// The view helper: what every item view of a tab (details, thumbnails, cards) embeds by value. It
// links the view to its tab (document and view server) and carries what all views share: key
// strokes turned into named commands, the delayed report of the focused item, the state of drag
// and drop, the shell context menu, the tab chooser that yields a target folder, and the item lists
// built from the selection kept on the items ("Private.Select", "Private.Focus").
//
// User-interface thread only. Events 901-906 are raised on `signal` under the global event lock;
// the owning view answers 903-906 synchronously inside its receiver by writing the fields below,
// because the helper reads them right after the raise.
//
// Key strokes: the pending key sequence and the held-modifier flags are one record for the whole
// program (shared by every view and the main frame's key handling), so a sequence begun in one view
// goes on in another. Every stroke of a non-modifier key is consumed whether a command ran or not:
// views move, select and scroll only through commands.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/TwkUtil_Color.h"
#include "ui/job/TwkFileOperationLaunch.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzSharedPtr.h"
#include "libqz/qzSignal.h"
#include "libqz/qzValue.h"
#include "platform/base/win_types.h"
#include "platform/shell/drives.h"
#include "libqz_ui/qzContextMenu.h"
#include "platform/window/window.h"

class QMimeData;
class QObject;
class QPainter;
class QPoint;
class QRect;
class QWidget;

namespace platform {
class Wnd;
}

namespace twk {

class CTwkDoc;
class TwkCommandMap;
class TwkFolderFactoryServer;
class TwkKeyMap;
class TwkViewServer;
class TwkFileInfoServer;
class TwkXFolder;
class TwkXFtpFolder;
struct TwkExternalProgram;
class TwkThumbCache;
class TwkXItem;
class TwkXItemFilter;
struct TwkPendingKeys;

// What the views' key handling reads. The program's come from the application core (the view key
// map of the core services, the global key map, the application's commands and the external
// programs of its key handler); tests install their own.
struct TwkViewKeyBindings {
    const TwkKeyMap* viewKeyMap = nullptr;
    const TwkKeyMap* globalKeyMap = nullptr;
    const TwkCommandMap* globalCommands = nullptr;
    TwkPendingKeys* pending = nullptr;
    // Starts the external program whose command field equals the name; false when none has it.
    std::function<bool(const std::u16string& name)> runExternalProgram;
};

// The first result of the tab chooser: an open tab's document, or else an address (the browse row).
struct TwkTabChoice {
    CTwkDoc* document = nullptr;  // not referenced
    std::u16string address;
};

class TwkViewHelper {
public:
    // Timer id and delay of the focus report.
    static constexpr uintptr_t kFocusTimerId = 1;
    static constexpr unsigned kFocusReportDelayMs = 500;
    // Texts of the tab chooser's browse row.
    static constexpr const char16_t* kBrowseRowText = u"参照...";
    static constexpr const char16_t* kBrowseTitle = u"フォルダを参照";

    // Shows the tab chooser modally (one row per open tab, plus the browse row); the first result
    // of an OK, or nothing on Cancel or an empty result.
    using TabChooser = std::function<std::optional<TwkTabChoice>(QWidget* owner)>;
    // Hands a message to the main frame's panes (the main frame installs it).
    using PaneBroadcaster = std::function<void(UINT msg, LPARAM lParam)>;

    TwkViewHelper();
    ~TwkViewHelper();
    TwkViewHelper(const TwkViewHelper&) = delete;
    TwkViewHelper& operator=(const TwkViewHelper&) = delete;

    // ---- Keys and commands

    // A key message from the view's pre-translation (256, 257, 260, 261; wParam the virtual key;
    // held the modifier bits of the stroke). True: consumed, the view reports it handled.
    bool HandleKeyboardMsg(UINT message, WPARAM key, uint32_t held);
    // As above with the keyboard's modifier state now.
    bool HandleKeyboardMsg(UINT message, WPARAM key);

    // Drops a partly typed key sequence (its strokes count 0): the views call it when they take or
    // lose the focus.
    static void ClearKeySequence();

    // Process-wide: the bindings key handling reads (null: the application core's).
    static void SetKeyBindings(const TwkViewKeyBindings* bindings);

    // ---- Focus report

    // Restarts the 500 ms timer (id 1) on the view window; views call it on every change of the
    // focused or selected position.
    void ScheduleFocusReport();
    // The view's timer tick (OnTimer): true when the id was the focus timer, which is then ended
    // and the focused item reported.
    bool OnTimer(uintptr_t timerId);
    // Sends TwkMsgFocusItemChanged (lParam: address of the item pointer, null for none) to the
    // main frame's panes, then to the tab's frame window.
    void NotifyFocusChanged();
    // The focused item (one reference for the caller), or null.
    TwkXItem* GetFocusItem();

    static void SetPaneBroadcaster(PaneBroadcaster broadcaster);

    // ---- Target folder

    // Asks for a tab or a folder; the folder with one reference for the caller, or null.
    TwkXFolder* ChooseTargetFolder();
    static void SetTabChooser(TabChooser chooser);

    // ---- Selection and item lists

    // "Private.Select" 0 on every item of the current folder, shown or not.
    void ClearSelection();
    // The ids of the shown list, in shown order, that pass the filter (and its next filter when it
    // has one). A null filter gives nothing.
    void CollectShownIds(TwkXItemFilter* filter, std::vector<uint32_t>& ids);
    void GetSelectedIds(std::vector<uint32_t>& ids);
    // Selected items that may be copied / moved ("Private.CanCopy" / "Private.CanMove" true).
    void GetSelectedCopyableIds(std::vector<uint32_t>& ids);
    void GetSelectedMovableIds(std::vector<uint32_t>& ids);
    // "Private.Address" of each selected item that answers it without starting a job.
    void GetSelectedAddresses(std::vector<std::u16string>& addresses);
    // False when no item is shown at the position (nothing changes then).
    bool SelectAt(uint32_t position);
    bool SetFocusAt(uint32_t position, bool focus);
    bool IsSelectedAt(uint32_t position);
    bool IsFocusedAt(uint32_t position);
    // Shows selectedCount in the tab's control bar at once.
    void RefreshView();

    // Filters for one use; the caller releases them.
    TwkXItemFilter* NewPropItemFilter(const std::u16string& name, int32_t value);
    TwkXItemFilter* NewInfoItemFilter(const std::u16string& name, const libqz::qzValue& value);

    // ---- File operations (TwkViewHelper_FileOps.cpp): the view side of the file-operation jobs

    using AttributeDialog = std::function<std::optional<TwkFileOperationContext::Attributes>(
        const TwkFileOperationContext::Attributes& preset)>;
    using PackDialog =
        std::function<std::optional<TwkFileOperationContext::Pack>(const TwkFileOperationContext::Pack& preset)>;
    // The attribute and pack dialogs in place of the built-in ones (tests answer them so).
    static void SetAttributeDialog(AttributeDialog dialog);
    static void SetPackDialog(PackDialog dialog);

    // What the file commands need of this view: the tab's folder, the tab chooser, the selection
    // and the dialogs.
    TwkFileOperationContext FileOperationContext();
    // Copy or move the addresses into the target (null: the tab's current folder); paste and drops.
    bool CopyItemsTo(TwkXFolder* target, const std::vector<std::u16string>& addresses);
    bool MoveItemsTo(TwkXFolder* target, const std::vector<std::u16string>& addresses);
    // The commands copy-to, move-to, duplicate-item, modify-item-attribute, touch, pack, unpack and
    // unpack-to; each answers whether it started a job.
    bool OnCopyTo();
    bool OnMoveTo();
    bool OnDuplicateItem();
    bool OnModifyItemAttribute();
    bool OnTouch();
    bool OnPack();
    bool OnUnpack();
    bool OnUnpackTo();

    // ---- Items (TwkViewHelper_Items.cpp): create, delete and rename through the folder
    //
    // Each works on the folder given, else on the tab's current folder (nothing without one), and
    // asks through the one-line name dialog and message boxes of the ui seam. Names are one entry:
    // empty, ".", ".." and names holding "/" are refused with an error and asked again.

    // What the create-items dialog answers.
    struct CreateItemsOptions {
        std::u16string name;   // the single name (several off)
        bool several = false;  // "複数"
        uint32_t count = 1;
        std::u16string nameTemplate;                      // "形式": "$Name" is the number or random text, "$$" a "$"
        bool random = false;                              // "ランダム", else "連番"
        int64_t start = 1;                                // "開始値"
        int64_t step = 1;                                 // "加算値"
        int32_t length = 0;                               // "長さ": digits of a number, length of a random text
        std::u16string pad = u"0";                        // "詰め文字"
        bool digits = true, lower = true, upper = false;  // "0-9", "a-z", "A-Z"
        // Files only.
        bool copyTemplate = false;  // "複製" from templatePath ("複製元")
        std::u16string templatePath;
        bool sized = false;  // "サイズ指定": sizeValue times unitFactor bytes
        uint64_t sizeValue = 0;
        uint64_t unitFactor = 1;
        uint8_t fillByte = 0;     // "初期値"
        bool randomFill = false;  // "ランダム", else "指定"
    };
    // The create-items dialog (folders: create-directories); nothing on Cancel.
    using CreateItemsDialog = std::function<std::optional<CreateItemsOptions>(QWidget* owner, bool folders)>;
    // The batch rename dialog for the ids of the folder; it renames itself.
    using RenameItemsDialog = std::function<void(QWidget* owner, const std::vector<uint32_t>& ids, TwkXFolder* folder)>;
    // In place of the built-in create-items dialog (tests answer so); without a rename dialog
    // rename-items does nothing (logged). The dialogs run through the dialog runner.
    static void SetCreateItemsDialog(CreateItemsDialog dialog);
    static void SetRenameItemsDialog(RenameItemsDialog dialog);

    // Random names: how many names in a row may exist before create-items gives up.
    static constexpr int kRandomNameTries = 1000;

    void CreateFileItem(TwkXFolder* folder);
    void CreateFolderItem(TwkXFolder* folder);
    void CreateItems(TwkXFolder* folder, bool folders);
    // Asks, then deletes the selection: a delete job for file-system folders, else the folder's
    // DeleteItem per id. True when the deletion was started.
    bool DeleteItems(bool recycle, bool askMode);
    void DeleteItemsNow(const std::vector<uint32_t>& ids, TwkXFolder* folder);
    void RecycleItemsNow(const std::vector<uint32_t>& ids, TwkXFolder* folder);
    void EraseItemsNow(const std::vector<uint32_t>& ids, TwkXFolder* folder);
    // Renames the first id's item; an existing name is never replaced, the name is asked again.
    void RenameItem(const std::vector<uint32_t>& ids, TwkXFolder* folder);
    void RenameItems(const std::vector<uint32_t>& ids, TwkXFolder* folder);

    // The delete question for the ids (recycle: the Trash wording).
    static std::u16string DeleteQuestion(const std::vector<uint32_t>& ids, TwkXFolder* folder, bool recycle);
    // The delete-mode dialog ("アイテム削除"): the chosen mode, nothing on Cancel.
    static std::optional<uint32_t> AskDeleteMode(QWidget* owner);
    // The built-in create-items dialog: what it answers, nothing on Cancel.
    static std::optional<CreateItemsOptions> AskCreateItems(QWidget* owner, bool folders);

    // ---- Context menu and shell bindings (TwkViewHelper_Menu.cpp)

    // The program's own entry on top of the context menu, and the first id own entries take.
    static constexpr const char16_t* kOpenInNewTabText = u"新しいタブで開く";
    static constexpr int kFirstOwnMenuId = 0x7000;

    // Qt menus draw and open their submenus themselves: nothing to forward, always false. Views
    // still call it first in their message handling.
    bool HandleMenuMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The context menu of the selected items at the cursor. Answers the chosen own entry (1: the
    // items were opened in new tabs), 0 when a shell entry ran or nothing was chosen, -1 when no
    // menu could be shown (nothing selected, items without lists or from different folders).
    int ShowContextMenu();
    // The shell folder of the tab's current folder ("fs:" on an existing path, "itemidlist:",
    // "csidl:" with a known name), else null. With `absolute` the folder's absolute list is handed
    // over (malloc'd; the caller frees it).
    libqz::qzShellFolderPtr GetShellFolder(platform::shell::PIDL* absolute = nullptr);
    // The items' lists relative to their folder ("File.ItemIdList"), all or nothing: false (and no
    // list) when one item has none. Free them with FreeItemIdLists.
    bool GetItemIdLists(const std::vector<uint32_t>& ids, std::vector<platform::shell::PIDL>& lists);
    static void FreeItemIdLists(std::vector<platform::shell::PIDL>& lists);
    // Opens each browsable item in a new tab of the main window; other items are skipped.
    void OpenInNewTab(const std::vector<uint32_t>& ids);

    // ---- Open, tags, external programs and permissions (TwkViewHelper_Open.cpp)

    using ExternalProgramList = std::vector<libqz::qzSharedPtr<TwkExternalProgram>>;
    // The tag dialog: the text to start with in, the text on OK out, nothing on Cancel.
    using TagDialog = std::function<std::optional<std::u16string>(QWidget* owner, const std::u16string& text)>;
    // The permission dialog: it opens with the mode given (0777) and answers the nine permission
    // bits on OK, nothing on Cancel.
    using PermissionDialog = std::function<std::optional<uint32_t>(QWidget* owner, uint32_t mode)>;
    static void SetTagDialog(TagDialog dialog);                            // empty: a one-line text dialog
    static void SetPermissionDialog(PermissionDialog dialog);              // empty: the permission dialog
    static void SetExternalPrograms(const ExternalProgramList* programs);  // null: the core's store
    static void SetFileInfoServer(TwkFileInfoServer* server);              // null: the core's

    // execute-item: one id is browsed into or opened, several are opened (folders too).
    void ExecuteItems(const std::vector<uint32_t>& ids);
    void OpenItem(uint32_t id);
    // Opens the item's path (a link through its target) with the shell's "open" in the directory,
    // else its http(s) "URL". Programs start by argument vector (platform/ui/shell_open.h).
    void ExecuteItem(TwkXItem* item, const std::u16string& directory);
    // tag: asks for the tag text and stores it normalised for every item (an empty text removes
    // their rows).
    void EditTags(const std::vector<uint32_t>& ids);
    // Split at blanks, sorted by code unit, each word once, joined with one blank.
    static std::u16string NormalizeTags(const std::u16string& text);

    // An external program's command for the selected paths: the template is split into words at
    // unquoted blanks first (double quotes group, and go), then the macros are expanded inside each
    // word; "$MF", "$MS" and "$MX" standing alone as a word give one argument per item. `text` is
    // the one-line form of the template's plain expansion, for the log only.
    struct ExternalCommand {
        std::vector<std::u16string> args;
        std::u16string text;
    };
    static ExternalCommand ExpandExternalArgs(const std::u16string& argTemplate, const std::vector<std::u16string>& paths,
                                              const std::u16string& currentFolder);
    // Runs the program at the position of the store's list for the items; false when there is no
    // such program or it did not start.
    bool RunExternalProgram(const std::vector<uint32_t>& ids, size_t position);
    // The position of the record whose identity is given (TwkMsgExecExternalProgram), or -1.
    static int FindExternalProgram(uintptr_t identity);
    // modify-permission on FTP folders: true when the dialog was shown and nothing failed.
    bool ModifyPermission();
    // The folder's FTP face with one reference for the caller; false when it has none.
    static bool GetFtpFolder(TwkXFolder* folder, TwkXFtpFolder** ftp);

    // ---- Clipboard, transfer formats, drag and drop (TwkViewHelper_Clipboard.cpp, _Drag.cpp)

    // Key-state bits of a drag or drop.
    static constexpr uint32_t kKeyShift = 0x4;
    static constexpr uint32_t kKeyCtrl = 0x8;
    static constexpr uint32_t kKeyAlt = 0x20;
    // Commands of the drop menu.
    enum DropMenuCommand : int { kDropMenuCopy = 1,
                                 kDropMenuMove = 2,
                                 kDropMenuLink = 3 };

    // The file-drop list, item-id list array and drop-items blocks of the ids (nothing when any item
    // lacks what its block needs, or for no ids). Drop items carry no FTP password.
    std::optional<std::string> MakeHDrop(const std::vector<uint32_t>& ids);
    std::optional<std::string> MakeShellIdListArray(const std::vector<uint32_t>& ids);
    std::optional<std::string> MakeDropItems(const std::vector<uint32_t>& ids);
    // The commands "copy" and "cut" on the selection kept on the items.
    void CopyToClipboard();
    void CutToClipboard();
    // Appends the addresses on the clipboard: item-id lists, else files, else drop items.
    void GetClipboardAddresses(std::vector<std::u16string>& addresses);
    // The clipboard's drop effect (1 copy, 2 move), 0 when there is none.
    uint32_t GetPreferredDropEffect();
    // Appends the addresses a drop carries: drop items, else item-id lists, else files; false when
    // it carries none of them.
    bool GetDataObjectAddresses(const QMimeData* data, std::vector<std::u16string>& addresses);
    // The command "paste": copies (effect bit 1) or moves (bit 2) the clipboard's addresses into the
    // tab's folder; true when a job started.
    bool PasteFromClipboard();

    // Where dragged files come from, against the drop target's path.
    struct DragSources {
        bool sameRoot = false;
        bool sourceOnRemovable = false;
        bool sourceOnCdRom = false;
        bool linkAllowed = true;
    };
    // An effect for each key state of a drag-over (Ctrl wins over Alt).
    struct EffectTriple {
        uint32_t plain = 0;
        uint32_t ctrl = 0;
        uint32_t alt = 0;
        uint32_t Pick(uint32_t keyState) const;
    };
    // The drive analysis of the dropped paths against the target path over a drive table.
    static DragSources AnalyseDragSources(const std::vector<std::u16string>& paths, const std::u16string& targetPath,
                                          const std::vector<platform::shell::Drive>& drives);
    // The effect triple of the folder capabilities (each its effect value or 0).
    static EffectTriple FolderEffects(uint32_t copy, uint32_t move, uint32_t link, const DragSources& sources);
    // The drive table the drag-enter analysis reads (empty: the mounted volumes).
    static void SetDriveTableSource(std::function<std::vector<platform::shell::Drive>()> source);
    // Where file-operation requests of the clipboard and the drops go (empty: the launch sequence;
    // a launch of an executable with dropped files then starts it by argument vector).
    static void SetFileOperationLauncher(std::function<bool(const TwkFileOperationRequest&)> launcher);

    // The effects the ids may be dragged with (copy 1, move 2, link 4).
    uint32_t GetAllowedEffects(const std::vector<uint32_t>& ids);
    // Runs the drag of the ids through the drag seam; the effect the target chose.
    uint32_t StartDrag(const std::vector<uint32_t>& ids, uint32_t allowedEffects);
    uint32_t OnDragEnter(const QMimeData* data);
    uint32_t OnDragOver(const QMimeData* data, uint32_t keyState, const QPoint& point);
    void ResetDropTarget();
    bool OnDrop(const QMimeData* data, uint32_t effect, const QPoint& point, uint32_t keyState);

    // ---- Drawing of the picture views (TwkViewHelper_Draw.cpp)
    //
    // They draw what the item holds now: a value still being made is asked for (its job queued,
    // this helper the query's owner) and drawn on a later paint, after the item's update.
    // Rectangles by position and size; colours 0x00bbggrr.

    // Thumbnail `number` of the item, scaled down to fit the cell (never enlarged), centred and
    // framed in the frame colour of "item.thumb"; the waiting sign while the thumbnails are being
    // made; else (no thumbnail, or one that is refused) the item's icon with iconFallback, or the
    // cell filled with background and framed. Answers the rectangle drawn into (the cell, or the
    // sign's or the icon's).
    QRect DrawThumb(QPainter& dc, TwkXItem* item, const QRect& cell, COLORREF background, uint32_t number,
                    bool iconFallback);
    // The waiting sign, 16 x 16 at 8 pixels right of and below the cell's corner; answers its place.
    static QRect DrawWaitIcon(const QRect& cell, QPainter& dc);
    // The item's large system icon with its overlay, fitted and centred, at half strength when the
    // item is ghosted; the waiting sign while the icon is not known yet; nothing (an empty
    // rectangle) when the item has none.
    QRect DrawItemIcon(const QRect& cell, TwkXItem* item, QPainter& dc);
    // A display template: property keys separated by blanks, "<br>" for a new line. Each value the
    // item answers is formatted by the column provider of its key and drawn from the current point
    // (in the painter's font and pen), which then moves right by its width plus 8 pixels; a key
    // without a value or a provider draws nothing and takes no room.
    void DrawValueLine(TwkXItem* item, const QRect& rect, QPainter& dc, const std::u16string& layout, bool singleLine);
    // As DrawValueLine on single lines, each value after its label (the key's title in the property
    // schema and ":") in the label colour; the values in the value colour.
    void DrawLabeledValueLine(COLORREF labelColor, COLORREF valueColor, QPainter& dc, const QRect& rect, TwkXItem* item,
                              const std::u16string& layout);
    // The decoded thumbnails DrawThumb paints from (the view empties it when its folder goes).
    TwkThumbCache& ThumbCache();

    // ---- The record

    libqz::qzSignal signal;
    uint32_t ownDrag = 0;
    uint32_t dragEntered = 0;
    int32_t dropIndex = -1;
    uint32_t dropOnFolder = 0;
    std::unique_ptr<QObject> dropTarget;  // the view's drop target, registered on its window
    uint32_t lastScrollTime = 0;
    uint32_t sourceOnCdRom = 0;
    uint32_t sourceOnRemovable = 0;
    uint32_t linkAllowed = 0;
    uint32_t sameRoot = 0;
    uint32_t rightDrag = 0;
    uint32_t dropItemId = 0;
    int32_t hitX = 0;
    int32_t hitY = 0;
    int32_t hitIndex = -1;
    uint8_t swallowAltUp = 0;
    int32_t queryIndex = 0;
    uint8_t queryIndexSelected = 0;
    uint32_t focusItemId = 0;
    uint8_t hasFocusItem = 0;
    platform::Wnd* view = nullptr;        // not owned
    CTwkDoc* document = nullptr;          // not owned
    TwkViewServer* viewServer = nullptr;  // not owned
    uint32_t selectedCount = 0;
    libqz::qzContextMenu contextMenu;
    uintptr_t focusTimer = 0;

    // Where the focus report goes besides the panes: the tab's frame window (0: the frame the view
    // server's message window was attached under).
    platform::WindowHandle frameWindow = 0;
    // The folder factories the tab chooser's address goes to (null: the core services').
    TwkFolderFactoryServer* folderFactories = nullptr;

private:
    // Runs a bound command name: an external program of that command first, else the map.
    void RunCommand(const std::u16string& name, const TwkCommandMap* commands, const TwkViewKeyBindings& bindings);
    void Raise(uint32_t code, void* payload = nullptr);
    // The current folder of the tab (one reference added), or null.
    libqz::qzRefPtr<TwkXFolder> CurrentFolder();
    // The folder one operation works in: the given one, else the tab's.
    libqz::qzRefPtr<TwkXFolder> OperationFolder(TwkXFolder* given);
    // Sets a 32-bit property on the shown item at the position; false without one.
    bool SetPropertyAt(uint32_t position, const std::u16string& name, int32_t value);
    bool PropertyAt(uint32_t position, const std::u16string& name);
    void GetSelectedIdsWith(const std::u16string& infoName, std::vector<uint32_t>& ids);
    // Clipboard and drag and drop.
    void PutOnClipboard(bool cut);
    bool LaunchRequest(const TwkFileOperationRequest& request);
    uint32_t DragOverFolder(uint32_t keyState);
    uint32_t DragOverItem(int32_t position, uint32_t keyState);
    bool DropMenu(const QMimeData* data);
    bool DropOnItem(const QMimeData* data, uint32_t effect);
    // The folder of an address through the folder factories (one reference), or null.
    libqz::qzRefPtr<TwkXFolder> CreateFolderForAddress(const std::u16string& address);
    // The value of the key formatted by its column provider; false when the item has no value (yet)
    // or no provider shows the key.
    bool FormatValue(TwkXItem* item, const std::u16string& key, std::u16string& text);

    std::unique_ptr<TwkThumbCache> thumbCache_;  // made on first use
};

}  // namespace twk
