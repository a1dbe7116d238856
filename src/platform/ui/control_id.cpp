/*
 * Keeps a control's number in a Qt dynamic property and finds it again by searching the dialog's
 * descendants on each call.
 */
#include "platform/ui/control_id.h"

#include <QVariant>
#include <QWidget>

namespace platform::ui {

void SetControlId(QWidget* control, int id)
{
    if (control) control->setProperty(kControlIdProperty, id);
}

QWidget* FindControl(const QWidget* dialog, int id)
{
    if (!dialog) return nullptr;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        const QVariant v = w->property(kControlIdProperty);
        // An unset property also converts to 0, so without isValid a search for id 0 would match
        // an unnumbered widget.
        if (v.isValid() && v.toInt() == id) return w;
    }
    return nullptr;
}

}  // namespace platform::ui
