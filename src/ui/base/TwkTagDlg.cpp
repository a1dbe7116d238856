/*
 * Lets the user edit a tag text and merge words into it from a menu. At start the member text goes
 * into the edit and the known tag words are collected. A word picked later passes through
 * OnWordChosen and AddWord back into the edit. Until OnOK copies the edit back, the changes live
 * only in the control.
 */
#include "ui/base/TwkTagDlg.h"

#include "core/base/TwkAppLink.h"
#include "core/settings/TwkFileInfoServer.h"
#include "core/sys/TwkSys.h"
#include "libqz/qzString.h"
#include "platform/text/qstring.h"
#include "platform/ui/dialog_controls.h"
#include "ui/base/TwkUtil_Dialog.h"

#include <QPlainTextEdit>

namespace twk {

namespace {

using platform::ui::ControlKind;

platform::ui::DialogTemplate TagTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = TwkTagDlg::kTemplateId;
    t.caption = QStringLiteral("タグ編集");
    t.w = 260;
    t.h = 90;
    t.resizable = true;
    // The layout keeps a margin of 7: the edit ends at 7 + 246 = 253 of 260, and the buttons at 69
    // + 14 = 83 of 90.
    t.controls = {
        {TwkTagDlg::kEditId, ControlKind::Edit, {}, 7, 7, 246, 56, platform::ui::kMultiLine | platform::ui::kWantReturn},
        {TwkTagDlg::kBrowseId, ControlKind::Button, QStringLiteral("参照"), 7, 69, 50, 14, 0},
        {TwkTagDlg::kClearId, ControlKind::Button, QStringLiteral("クリア"), 61, 69, 50, 14, 0},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 149, 69, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 203, 69, 50, 14, 0},
    };
    return t;
}

constexpr bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The edit shows line feeds; the dialog's text carries "\r\n" as the system's edit gives it.
std::u16string Replaced(std::u16string text, std::u16string_view from, std::u16string_view to)
{
    // The search resumes behind the inserted text. With "a\nb" the match at 1 becomes "\r\n" and
    // the next search starts at 3; starting at 1 again would find the new "\n" and never end.
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TwkTagDlg::TwkTagDlg(QWidget* parent) : TwkAnchoredDialog(TagTemplate(), parent) {}

std::u16string TwkTagDlg::AddWord(std::u16string_view text, std::u16string_view word)
{
    // The test comes before the trimming, so a text that already has the word returns with its
    // outer white space intact. Otherwise " a " and "b" give "a b".
    for (const std::u16string& token : libqz::qzSplit(text, u' '))
        if (token == word) return std::u16string(text);
    while (!text.empty() && IsWhite(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
    std::u16string out(text);
    out += u' ';
    out += word;
    return out;
}

std::u16string TwkTagDlg::EditText() const { return Replaced(platform::FromQString(GetDlgItemText(kEditId)), u"\n", u"\r\n"); }

void TwkTagDlg::SetEditText(const std::u16string& text) { SetDlgItemText(kEditId, platform::ToQString(Replaced(text, u"\r\n", u"\n"))); }

bool TwkTagDlg::OnInitDialog()
{
    constexpr uint32_t kCorner = libqz::qzDialogAnchor::kMoveRight | libqz::qzDialogAnchor::kMoveBottom;
    AnchorControls({{kEditId, libqz::qzDialogAnchor::kStretchRight | libqz::qzDialogAnchor::kStretchBottom},
                    {kBrowseId, kCorner},
                    {kClearId, kCorner},
                    {IDOK, kCorner},
                    {IDCANCEL, kCorner}});
    SetEditText(tags);
    // Emptied first, so that running the same object again does not list the words twice.
    tagWords.clear();
    // Without the server the list stays empty, and the browse button then opens no menu.
    if (TwkSys* sys = CoreSys(); sys && sys->fileInfoServer)
        for (std::u16string& word : libqz::qzSplit(sys->fileInfoServer->GetTagWords(), u' '))
            if (!word.empty()) tagWords.push_back(std::move(word));
    if (QWidget* edit = GetDlgItem(kEditId)) edit->setFocus();
    return false;
}

bool TwkTagDlg::OnCommand(int id)
{
    if (id == kBrowseId) {
        // PopupWordMenu takes the list as one text, so the words are joined again. They came from
        // a split at blanks and hold none themselves.
        const std::u16string word = util::PopupWordMenu(this, libqz::qzJoin(tagWords, u' '));
        if (!word.empty()) OnWordChosen(word);
        return true;
    }
    if (id == kClearId) {
        SetEditText({});
        return true;
    }
    return TwkAnchoredDialog::OnCommand(id);
}

void TwkTagDlg::OnWordChosen(const std::u16string& word)
{
    const std::u16string text = EditText();
    const std::u16string added = AddWord(text, word);
    // AddWord returns an equal text when the word is already there, and the control is then left
    // untouched.
    if (added != text) SetEditText(added);
}

void TwkTagDlg::OnOK()
{
    // Stored before the base handler runs, so the member is up to date by the time the dialog is
    // confirmed.
    tags = EditText();
    TwkAnchoredDialog::OnOK();
}

}  // namespace twk
