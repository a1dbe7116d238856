#pragma once
// The settings dialogs the main frame's commands open (the options dialog and the manage dialogs of
// the settings stores), reached through one registry: each dialog's code registers a function
// that runs it modally for its command id and answers IDOK when the user confirmed (the dialog has
// stored its changes by then) or anything else for a cancel. Tests register functions that answer
// as a user would. A command without a registered dialog has nothing to open: its menu entry is
// disabled and the command does nothing. UI thread only.

#include "platform/base/win_types.h"

#include <functional>

class QWidget;

namespace twk::util {

using ManageDialog = std::function<int(QWidget* owner)>;

// Registers the dialog of a command; an empty function removes it.
void SetManageDialog(UINT command, ManageDialog dialog);
bool HasManageDialog(UINT command);
// Runs the command's dialog; IDCANCEL when none is registered.
int RunManageDialog(UINT command, QWidget* owner);

}  // namespace twk::util
