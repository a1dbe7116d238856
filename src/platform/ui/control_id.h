#pragma once
// Dialog controls by numeric id. A control carries its id in the dynamic property "controlId"
// (set when a dialog is built from its control table); it is found among all descendants of the
// dialog, since Qt nests controls in layout containers.

class QWidget;

namespace platform::ui {

inline constexpr const char* kControlIdProperty = "controlId";

void SetControlId(QWidget* control, int id);
// The first descendant of the dialog with that id, or null (also for a null dialog).
QWidget* FindControl(const QWidget* dialog, int id);

}  // namespace platform::ui
