// The view helper's operations on the selected items that start no file-operation job: opening
// them (execute-item), their manual tags (tag), external programs with the items as arguments, and
// the permission bits of FTP items (modify-permission).
//
// Every start of a program here goes by argument vector (platform/ui/shell_open.h): a file name
// with blanks, quotes, ";" or "$()" reaches the program as one argument and no shell ever reads it.

#include "ui/view/TwkViewHelper.h"

#include "ui/job/TwkModifyAttribDlg.h"

#include <QWidget>

#include "libqz/qzRefPtr.h"
#include "platform/window/wnd.h"

#include <algorithm>
#include <mutex>

#include "libqz/qzString.h"
#include "core/tab/CTwkDoc.h"
#include "platform/shell/namespace.h"
#include "platform/shell/shortcut.h"
#include "platform/text/utf.h"
#include "platform/ui/shell_open.h"
#include "platform/ui/ui_seam.h"
#include "core/base/TwkAppLink.h"
#include "core/settings/TwkExternalProgramServer.h"
#include "core/settings/TwkFileInfoServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXFtpFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

namespace {

namespace sh = platform::shell;

// Guards the four overrides below. It is held just long enough to read, copy or replace one, and
// released before a dialog runs, because a modal dialog can stay open for long and the mutex is
// not recursive: a setter called from inside a dialog would otherwise deadlock.
std::mutex g_lock;
// Empty means that DefaultTagDialog is used; the same holds for the permission dialog and its
// default.
TwkViewHelper::TagDialog g_tagDialog;
TwkViewHelper::PermissionDialog g_permissionDialog;
// Borrowed, not owned: the list must live until another pointer, or null, is set here.
const TwkViewHelper::ExternalProgramList* g_programs = nullptr;
TwkFileInfoServer* g_fileInfo = nullptr;

constexpr uint32_t kLinkAttribute = 0x10000;  // SFGAO_LINK of "File.Attribute2"

std::string U8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

// Returns a set override first, else the server of the running system, else null, which callers
// must test. The raw pointer is used after the lock is gone, so an override has to outlive the
// operations that fetched it.
TwkFileInfoServer* FileInfo()
{
    {
        std::lock_guard guard(g_lock);
        if (g_fileInfo) return g_fileInfo;
    }
    TwkSys* sys = CoreSys();
    return sys ? sys->fileInfoServer.get() : nullptr;
}

// Hands out a copy, so a caller's positions and entries stay steady while it works, even if the
// override is changed meanwhile. Without an override or a system the list is empty.
TwkViewHelper::ExternalProgramList Programs()
{
    {
        std::lock_guard guard(g_lock);
        if (g_programs) return *g_programs;
    }
    TwkSys* sys = CoreSys();
    return sys ? sys->externalPrograms.Records() : TwkViewHelper::ExternalProgramList();
}

// Cancelling gives nullopt, while an emptied field gives an empty string. EditTags relies on the
// difference: the first changes nothing, the second removes the tags.
std::optional<std::u16string> DefaultTagDialog(QWidget* owner, const std::u16string& text)
{
    auto answer = platform::ui::AskText(owner, QStringLiteral(u"タグの編集"), QStringLiteral(u"タグ (空白で区切る):"),
                                        QString::fromStdU16String(text));
    if (!answer) return std::nullopt;
    return answer->toStdU16String();
}

// The dialog's mode field is both the preset and the result, so it is set before DoModal and read
// back only after IDOK.
std::optional<uint32_t> DefaultPermissionDialog(QWidget* owner, uint32_t mode)
{
    TwkModifyPermissionDlg dialog(owner);
    dialog.mode = mode;
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.mode;
}

// The file name of a path (after the last separator) and that name without its extension; a
// leading point starts a name, not an extension.
std::u16string FileNameOf(const std::u16string& path) { return path.substr(path.rfind(u'/') + 1); }
// Only the last extension goes: "a.tar.gz" gives "a.tar", and ".profile" stays whole because its
// only point is at 0.
std::u16string WithoutExtension(const std::u16string& name)
{
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The values a macro pair names, one per item for M macros; nothing for a pair that names none.
std::optional<std::vector<std::u16string>> MacroValues(char16_t kind, char16_t which, const std::vector<std::u16string>& paths,
                                                       const std::u16string& currentFolder)
{
    const auto pick = [&](char16_t w, const std::u16string& path) -> std::optional<std::u16string> {
        switch (w) {
        case u'F': return path;
        // A path without "/" is its own name, since npos + 1 wraps to 0; a path that ends in "/"
        // gives an empty name.
        case u'S': return FileNameOf(path);
        case u'X': return WithoutExtension(FileNameOf(path));
        default: return std::nullopt;
        }
    };
    std::vector<std::u16string> values;
    // An empty folder gives an empty list, not nullopt: the macro is known but has no value. The
    // difference counts for M macros, where an empty list removes the whole word and nullopt only
    // the macro.
    if (kind == u'D') {
        if (which != u'C') return std::nullopt;
        if (!currentFolder.empty()) values.push_back(currentFolder);
        return values;
    }
    // Must come before the calls of pick below: they dereference its result, which is empty for
    // other letters.
    if (which != u'F' && which != u'S' && which != u'X') return std::nullopt;
    // F macros take the first item only, however many are selected.
    if (kind == u'F') {
        if (!paths.empty()) values.push_back(*pick(which, paths.front()));
        return values;
    }
    for (const std::u16string& p : paths) values.push_back(*pick(which, p));
    return values;
}

// The design's one-line expansion of a template (for the log).
std::u16string ExpandText(const std::u16string& t, const std::vector<std::u16string>& paths, const std::u16string& dc)
{
    std::u16string out;
    for (size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (c != u'$' && c != u'@') {
            out.push_back(c);
            continue;
        }
        // A marker at the very end, or one followed only by its kind letter, is dropped together
        // with that letter.
        if (i + 1 == t.size()) break;
        const char16_t k = t[i + 1];
        // A marker before another character yields that character, so "$$" writes "$" and "@@"
        // writes "@".
        if (k != u'D' && k != u'F' && k != u'M') {
            out.push_back(k);
            ++i;
            continue;
        }
        if (i + 2 == t.size()) break;
        const auto values = MacroValues(k, t[i + 2], paths, dc);
        // Skips the kind and selector letters; the loop's own step passes the marker.
        i += 2;
        if (!values) continue;
        std::vector<std::u16string> parts;
        // "@" quotes each value and "$" inserts it bare. With /d/a b.txt selected, "$FS" logs a
        // b.txt, and "@FS" the same name through qzQuoteW.
        for (const std::u16string& v : *values) parts.push_back(c == u'@' ? libqz::qzQuoteW(v) : v);
        out += libqz::qzJoin(parts, u' ');
    }
    return out;
}

}  // namespace

// ---- Seams

void TwkViewHelper::SetTagDialog(TagDialog dialog)
{
    // An empty function brings the default dialog back.
    std::lock_guard guard(g_lock);
    g_tagDialog = std::move(dialog);
}

void TwkViewHelper::SetPermissionDialog(PermissionDialog dialog)
{
    std::lock_guard guard(g_lock);
    g_permissionDialog = std::move(dialog);
}

void TwkViewHelper::SetExternalPrograms(const ExternalProgramList* programs)
{
    // Stores the pointer, not a copy of the list; null returns to the system's programs.
    std::lock_guard guard(g_lock);
    g_programs = programs;
}

void TwkViewHelper::SetFileInfoServer(TwkFileInfoServer* server)
{
    std::lock_guard guard(g_lock);
    g_fileInfo = server;
}

// ---- execute-item

void TwkViewHelper::ExecuteItems(const std::vector<uint32_t>& ids)
{
    // Only a single item is offered to the tab for browsing, through OpenItem. Several items go
    // straight to ExecuteItem, as one tab cannot browse into more than one of them.
    if (ids.size() == 1) {
        OpenItem(ids.front());
        return;
    }
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) return;
    const std::u16string directory = util::GetExistingParsePath(folder.get());
    for (uint32_t id : ids)
        if (auto item = libqz::qzAdopt(folder->GetItemById(id))) ExecuteItem(item.get(), directory);
}

void TwkViewHelper::OpenItem(uint32_t id)
{
    // True means the controller has taken the item over, so nothing is started for it.
    if (document && document->GetController().BrowseItem(id)) return;
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) return;
    if (auto item = libqz::qzAdopt(folder->GetItemById(id))) ExecuteItem(item.get(), util::GetExistingParsePath(folder.get()));
}

// An item with a parse path is opened by that path, a shortcut by its target. Only an item without
// one falls back to its URL.
void TwkViewHelper::ExecuteItem(TwkXItem* item, const std::u16string& directory)
{
    if (!item) return;
    // Archives are extracted and remote files copied into the program's temporary folder: what
    // starts from there came from elsewhere.
    if (TwkSys* sys = CoreSys(); sys && !sys->TempFolder().empty()) sh::AddFolderFromElsewhere(U8(sys->TempFolder()));
    // The owner is null when the view is not a widget.
    QWidget* owner = dynamic_cast<QWidget*>(view);
    if (auto path = util::QueryInfoText(item, u"File.ParseName", TWK_QUERYINFO_FLAG_IMMEDIATE)) {
        std::string target = U8(*path);
        TwkQueryInfo attributes;
        uint32_t bits = 0;
        if (attributes.QueryInfoWithFlags(u"File.Attribute2", TWK_QUERYINFO_FLAG_IMMEDIATE, item) && attributes.GetUInt(bits) &&
            (bits & kLinkAttribute)) {
            // A link /d/a.lnk that resolves to "sub/b.txt" opens /d/sub/b.txt; a target that
            // starts with "/" or contains "://" is taken as it is. If nothing is resolved, the
            // path of the link itself is opened.
            if (auto resolved = sh::ResolveShortcut(target); resolved && !resolved->empty()) {
                // A relative link counts from the folder that holds it.
                if ((*resolved)[0] != '/' && resolved->find("://") == std::string::npos)
                    *resolved = target.substr(0, target.rfind('/') + 1) + *resolved;
                target = *resolved;
            }
        }
        LogMsg(u"debug:TwkViewHelper.ExecuteItem: path[%s] dir[%s]", platform::Utf8ToUtf16(target), directory);
        sh::ShellOpen(target, U8(directory), owner);
        return;
    }
    // The prefix test lets https through as well; an item with another scheme starts nothing. No
    // working folder is passed, since the item has no local path.
    if (auto url = util::QueryInfoText(item, u"URL", TWK_QUERYINFO_FLAG_IMMEDIATE); url && url->rfind(u"http", 0) == 0)
        sh::ShellOpen(U8(*url), std::string(), owner);
}

// ---- tag

std::u16string TwkViewHelper::NormalizeTags(const std::u16string& text)
{
    // "b  a b" splits into b, an empty word, a and b, and comes out as "a b". Only the ASCII blank
    // parts words, so a tab or a full-width space stays inside a tag.
    std::vector<std::u16string> words = libqz::qzSplit(text, u' ');
    words.erase(std::remove(words.begin(), words.end(), std::u16string()), words.end());
    // Sorting has to come first, because unique drops only neighbouring duplicates.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return libqz::qzJoin(words, u' ');
}

void TwkViewHelper::EditTags(const std::vector<uint32_t>& ids)
{
    if (ids.empty()) return;
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) return;
    TwkFileInfoServer* store = FileInfo();
    std::u16string initial;
    // The present tags are offered only for a single item. For several the field starts empty, and
    // the answer replaces the tags of each one.
    if (ids.size() == 1 && store) {
        auto item = libqz::qzAdopt(folder->GetItemById(ids.front()));
        if (auto address = util::QueryInfoText(item.get(), u"Private.Address")) {
            libqz::qzValue value;
            if (store->Get(*address, TwkFileInfoServer::kTagName, value) == S_OK && value.GetKind() == libqz::qzValue::kWideString)
                initial.assign(value.WideStringView());
        }
    }
    TagDialog dialog;
    {
        std::lock_guard guard(g_lock);
        dialog = g_tagDialog;
    }
    QWidget* owner = dynamic_cast<QWidget*>(view);
    const std::optional<std::u16string> answer = dialog ? dialog(owner, initial) : DefaultTagDialog(owner, initial);
    // The store is tested only here, after the dialog: without one the field opens empty and the
    // answer is dropped.
    if (!answer || !store) return;
    const std::u16string tags = NormalizeTags(*answer);
    for (uint32_t id : ids) {
        auto item = libqz::qzAdopt(folder->GetItemById(id));
        if (!item) continue;
        if (auto address = util::QueryInfoText(item.get(), u"Private.Address")) {
            HRESULT hr = S_OK;
            // An answer that is empty or only blanks removes the entry instead of storing an empty
            // tag text.
            if (!tags.empty()) {
                libqz::qzValue value;
                value.SetWideString(tags);
                hr = store->AddValue(*address, TwkFileInfoServer::kTagName, value);
            } else {
                hr = store->Remove(*address, TwkFileInfoServer::kTagName);
            }
            // A failure is logged and the loop goes on, so one item does not keep the others from
            // being tagged.
            if (hr != S_OK) LogMsg(u"error:TwkViewHelper.EditTags: address[%s] hr[%08X]", *address, static_cast<uint32_t>(hr));
            // Both names are cleared, as info and as property, so that the item does not go on
            // showing the tags it held before the change.
            for (const char16_t* name : {u"File.ManualTag", u"File.Tag"}) {
                item->ClearInfo(name);
                item->ClearProperty(name);
            }
        }
    }
    folder.Reset();
    // Passes the answer as typed, not the sorted text that was stored for the items.
    if (!answer->empty()) store->AddTagWords(*answer);
    else store->UpdateTag();
}

// ---- External programs

TwkViewHelper::ExternalCommand TwkViewHelper::ExpandExternalArgs(const std::u16string& argTemplate,
                                                                 const std::vector<std::u16string>& paths,
                                                                 const std::u16string& currentFolder)
{
    // Splitting before expanding keeps a value with blanks in one argument. With /d/x y.txt and
    // /d/z selected, the template -a "$FS" $MF gives four arguments: -a, x y.txt, /d/x y.txt and
    // /d/z. The text member is filled only for the log and is never split into arguments.
    ExternalCommand command;
    command.text = ExpandText(argTemplate, paths, currentFolder);

    // Words first: blanks outside double quotes part them; the quotes only group.
    std::vector<std::u16string> words;
    {
        std::u16string cur;
        bool inWord = false, quoted = false;
        for (char16_t c : argTemplate) {
            // A quote opens a word even when nothing follows in it, so "" yields an empty word.
            // Quotes may also stand inside a word: a"b c"d becomes the one word ab cd. An unclosed
            // quote runs to the end of the template.
            if (c == u'"') {
                quoted = !quoted;
                inWord = true;
            } else if (!quoted && (c == u' ' || c == u'\t')) {
                // In a run of blanks only the first ends a word; the rest find inWord false and
                // add nothing.
                if (inWord) words.push_back(cur);
                cur.clear();
                inWord = false;
            } else {
                cur.push_back(c);
                inWord = true;
            }
        }
        if (inWord) words.push_back(cur);
    }

    // Then the macros inside each word. A word with an M macro is repeated once per item, each copy
    // with that item's value.
    for (const std::u16string& word : words) {
        // A piece without values is literal text; one with values is a macro, even if its list is
        // empty.
        struct Piece {
            std::u16string text;                                // literal text
            std::optional<std::vector<std::u16string>> values;  // a macro's values
            bool perItem = false;
        };
        std::vector<Piece> pieces;
        bool onlyMacros = true;
        for (size_t i = 0; i < word.size(); ++i) {
            const char16_t c = word[i];
            // "$" and "@" act alike here: each value already lies within one argument, so the
            // quoting ExpandText adds for "@" is not needed. The rest of the parsing must stay in
            // step with ExpandText, or the log would show another command than the one started.
            if (c != u'$' && c != u'@') {
                pieces.push_back({std::u16string(1, c), std::nullopt, false});
                onlyMacros = false;
                continue;
            }
            if (i + 1 == word.size()) break;
            const char16_t k = word[i + 1];
            if (k != u'D' && k != u'F' && k != u'M') {
                pieces.push_back({std::u16string(1, k), std::nullopt, false});
                onlyMacros = false;
                ++i;
                continue;
            }
            if (i + 2 == word.size()) break;
            auto values = MacroValues(k, word[i + 2], paths, currentFolder);
            i += 2;
            if (!values) continue;
            pieces.push_back({std::u16string(), std::move(values), k == u'M'});
        }
        // All M macros of a word have one value per path, so whichever sets the count last gives
        // the same number. Without an M macro the word is used once; with one and no paths it is
        // used zero times, so "-i$MF" vanishes whole instead of leaving a bare "-i".
        size_t copies = 1;
        for (const Piece& p : pieces)
            if (p.perItem) copies = p.values->size();
        for (size_t n = 0; n < copies; ++n) {
            std::u16string arg;
            bool gotValue = false;
            for (const Piece& p : pieces) {
                if (!p.values) {
                    arg += p.text;
                } else if (p.perItem) {
                    // "-i$MF" with /a and /b gives "-i/a" and "-i/b"; literals, F and DC values
                    // are the same in each copy.
                    if (n < p.values->size()) {
                        arg += (*p.values)[n];
                        gotValue = true;
                    }
                } else if (!p.values->empty()) {
                    arg += p.values->front();
                    gotValue = true;
                }
            }
            // A word made only of macros that gave nothing is no argument; a written "" is one.
            if (onlyMacros && !gotValue && !word.empty()) continue;
            command.args.push_back(arg);
        }
    }
    return command;
}

// Null entries are skipped but still counted, so the result fits the position RunExternalProgram
// expects. The first match wins; -1 means there is none.
int TwkViewHelper::FindExternalProgram(uintptr_t identity)
{
    const ExternalProgramList programs = Programs();
    for (size_t i = 0; i < programs.size(); ++i)
        if (programs[i] && programs[i]->identity == identity) return static_cast<int>(i);
    return -1;
}

bool TwkViewHelper::RunExternalProgram(const std::vector<uint32_t>& ids, size_t position)
{
    const ExternalProgramList programs = Programs();
    if (position >= programs.size() || !programs[position]) return false;
    const libqz::qzSharedPtr<TwkExternalProgram> program = programs[position];

    std::vector<std::u16string> paths;
    std::u16string currentFolder;
    // Without a folder the program still starts, and its item and folder macros give no value.
    if (libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder()) {
        for (uint32_t id : ids) {
            auto item = libqz::qzAdopt(folder->GetItemById(id));
            // Items without a parse path are left out, so there can be fewer paths than ids.
            if (auto path = util::QueryInfoText(item.get(), u"File.ParseName", TWK_QUERYINFO_FLAG_IMMEDIATE)) paths.push_back(*path);
        }
        currentFolder = util::GetExistingParsePath(folder.get());
    }
    const ExternalCommand command = ExpandExternalArgs(program->args, paths, currentFolder);
    LogMsg(u"debug:TwkViewHelper.RunExternalProgram: path[%s] param[%s]", program->path, command.text);
    std::vector<std::string> args;
    for (const std::u16string& a : command.args) args.push_back(U8(a));
    return sh::StartProgram(U8(program->path), args, U8(program->workdir), dynamic_cast<QWidget*>(view));
}

// ---- modify-permission

bool TwkViewHelper::GetFtpFolder(TwkXFolder* folder, TwkXFtpFolder** ftp)
{
    // The output is nulled before anything can fail. On success the reference from QueryInterface
    // passes to the caller, who must release it.
    if (!ftp) return false;
    *ftp = nullptr;
    void* out = nullptr;
    if (!folder || folder->QueryInterface(TwkXFtpFolder::kId, &out) != S_OK || !out) return false;
    *ftp = static_cast<TwkXFtpFolder*>(out);
    return true;
}

bool TwkViewHelper::ModifyPermission()
{
    std::vector<uint32_t> ids;
    GetSelectedIds(ids);
    libqz::qzRefPtr<TwkXFolder> folder = ids.empty() ? nullptr : CurrentFolder();
    if (!folder) return false;
    libqz::qzRefPtr<TwkXFtpFolder> ftp;
    // The address is tested first, so the interface is asked for only on an FTP folder; both tests
    // must pass before the dialog opens.
    if (util::GetPropertyString(folder.get(), u"Address").rfind(u"ftp", 0) != 0 || !GetFtpFolder(folder.get(), ftp.Receive()))
        return false;
    PermissionDialog dialog;
    {
        std::lock_guard guard(g_lock);
        dialog = g_permissionDialog;
    }
    QWidget* owner = dynamic_cast<QWidget*>(view);
    // The dialog starts from 0777, not from the present bits of the selected items.
    const std::optional<uint32_t> mode = dialog ? dialog(owner, 0777) : DefaultPermissionDialog(owner, 0777);
    // Cancelling leaves this true: the result says that no change failed, not that one was made.
    bool ok = true;
    if (mode) {
        for (uint32_t id : ids) {
            // The mask keeps the nine read, write and execute bits: 01755 is sent as 0755.
            if (SUCCEEDED(ftp->SetPermission(id, *mode & 0777))) continue;
            const std::u16string name = util::QueryInfoString(libqz::qzAdopt(folder->GetItemById(id)).get(), u"File.Name");
            const std::u16string text = libqz::qzFormat(u"パーミッションの変更に失敗しました。\nfilename[%s]", name);
            LogMsg(u"error:log:ErrMsg: %s", text);
            platform::ui::ShowMessageBox(owner, QString::fromStdU16String(text), QStringLiteral("Tarnwick2"), MB_OK | MB_ICONERROR);
            ok = false;
            // The first failure ends the loop, so one message appears instead of one per item.
            // Items handled before it keep their new permissions.
            break;
        }
    }
    return ok;
}

}  // namespace twk
