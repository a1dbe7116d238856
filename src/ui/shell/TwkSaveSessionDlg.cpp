/*
 * Writes the addresses of the open documents into the session store under a name the user types or
 * picks. OnInitDialog fills the combo box from the store's records, OnOK looks for the name among
 * those same records and asks before going on, and util::SaveSession does the write. SaveSession
 * itself asks nothing, so a caller that goes round the dialog replaces a session without a
 * question.
 */
#include "ui/shell/TwkSaveSessionDlg.h"

#include "core/base/TwkAppLink.h"
#include "core/settings/TwkSessionServer.h"
#include "core/sys/TwkSys.h"
#include "core/tab/CTwkDoc.h"
#include "platform/text/qstring.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"

#include <QComboBox>

#include <memory>

namespace twk {

namespace util {

void SaveSession(const std::u16string& name)
{
    TwkSys* sys = CoreSys();
    if (!sys) return;
    std::vector<std::u16string> addresses;
    for (CTwkDoc* document : CTwkDoc::GetAllDocuments()) {
        std::u16string address = document->GetAddress();
        if (!address.empty()) addresses.push_back(std::move(address));
    }
    TwkSessionServer& sessions = sys->sessions;
    for (const std::shared_ptr<TwkSession>& session : sessions.Records()) {
        if (session && session->name == name) {
            // Only the address list is replaced, so the record keeps its place in the order. With
            // records A, B, A, saving A changes the first and returns before it reaches the third.
            session->addresses = std::move(addresses);
            sessions.SetDirty();
            return;
        }
    }
    auto session = std::make_shared<TwkSession>();
    session->name = name;
    session->addresses = std::move(addresses);
    sessions.Append(std::move(session));
    sessions.SetDirty();
}

}  // namespace util

namespace {

using platform::ui::ControlKind;

platform::ui::DialogTemplate SaveSessionTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = TwkSaveSessionDlg::kTemplateId;
    t.caption = QStringLiteral("セッションの保存");
    t.w = 220;
    t.h = 50;
    t.controls = {
        {-1, ControlKind::Static, QStringLiteral("セッション名 :"), 7, 9, 50, 10, 0},
        {TwkSaveSessionDlg::kNameId, ControlKind::ComboBox, {}, 60, 7, 153, 80, platform::ui::kSorted},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 109, 29, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 163, 29, 50, 14, 0},
    };
    return t;
}

}  // namespace

TwkSaveSessionDlg::TwkSaveSessionDlg(QWidget* parent) : platform::ui::Dialog(SaveSessionTemplate(), parent) {}

bool TwkSaveSessionDlg::OnInitDialog()
{
    QWidget* combo = GetDlgItem(kNameId);
    if (TwkSys* sys = CoreSys())
        for (const std::shared_ptr<TwkSession>& session : sys->sessions.Records())
            if (session) platform::ui::AddString(combo, platform::ToQString(session->name));
    if (combo) combo->setFocus();
    return false;
}

void TwkSaveSessionDlg::OnOK()
{
    const std::u16string name = platform::FromQString(GetDlgItemText(kNameId));
    bool found = false;
    if (TwkSys* sys = CoreSys())
        for (const std::shared_ptr<TwkSession>& session : sys->sessions.Records())
            if (session && session->name == name) {
                found = true;
                break;
            }
    if (found) {
        const int answer = platform::ui::ShowMessageBox(this, QStringLiteral("既にそのセッション名は使われています。上書きしますか？"),
                                                        QStringLiteral("Tarnwick2"), MB_YESNOCANCEL);
        // No and Cancel act alike: both leave before the store is written and before the base OnOK
        // runs.
        if (answer != IDYES) return;
    }
    util::SaveSession(name);
    platform::ui::Dialog::OnOK();
}

}  // namespace twk
