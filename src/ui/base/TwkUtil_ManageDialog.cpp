#include "ui/base/TwkUtil_ManageDialog.h"

#include <map>

namespace twk::util {

namespace {

std::map<UINT, ManageDialog>& Dialogs()
{
    static std::map<UINT, ManageDialog> dialogs;
    return dialogs;
}

}  // namespace

void SetManageDialog(UINT command, ManageDialog dialog)
{
    if (dialog) Dialogs()[command] = std::move(dialog);
    else Dialogs().erase(command);
}

bool HasManageDialog(UINT command)
{
    return Dialogs().count(command) != 0;
}

int RunManageDialog(UINT command, QWidget* owner)
{
    const auto it = Dialogs().find(command);
    if (it == Dialogs().end()) return IDCANCEL;
    // A copy: the dialog may register or remove dialogs while it runs.
    const ManageDialog dialog = it->second;
    return dialog(owner);
}

}  // namespace twk::util
