#pragma once
// The key router: an application event filter that gives view windows the first look at key
// strokes, before Qt's shortcuts and before the focused widget.
//
// For a key event (ShortcutOverride, KeyPress, KeyRelease) aimed at a widget inside a
// platform::Wnd (the widget itself or an ancestor within the same top-level window), the stroke
// becomes a key message (platform::KeyMessageFromEvent) and goes to that Wnd's PreTranslateKey.
// A consumed stroke is swallowed: its ShortcutOverride is accepted, so no window shortcut fires,
// and the key event never reaches the widget. The press that follows a ShortcutOverride reuses
// the answer, so each stroke is offered once. Text fields (line and text edits, spin boxes,
// editable combo boxes) keep their keys.

#include <QObject>

#include "platform/window/keys.h"

namespace platform {
class Wnd;
}

namespace platform::ui {

class KeyRouter : public QObject {
public:
    // Installs the router on the application (made once), in front of the filters installed so far.
    static void Install();
    // The Wnd that routes keys for the widget, or null.
    static Wnd* RoutingWindowOf(QObject* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    struct Offered {
        QObject* target = nullptr;
        int key = 0;
        int modifiers = 0;
        quint32 scanCode = 0;
        bool consumed = false;
        bool valid = false;
    };
    Offered lastOverride_;
};

}  // namespace platform::ui
