#include "platform/ui/key_router.h"

#include "platform/sync/handover.h"
#include "platform/window/wnd.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace platform::ui {

namespace {

bool IsTextInput(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(w);
    return combo && combo->isEditable();
}

QPointer<KeyRouter>& Router()
{
    static QPointer<KeyRouter> router;
    return router;
}

}  // namespace

void KeyRouter::Install()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QPointer<KeyRouter>& router = Router();
    if (!router) router = new KeyRouter(app);  // goes with the application
    // Filters installed later run earlier, and installing again moves a filter to the front: each
    // call puts the router before every filter installed so far (the application's key filter
    // included).
    app->installEventFilter(router);
}

Wnd* KeyRouter::RoutingWindowOf(QObject* target)
{
    auto* w = qobject_cast<QWidget*>(target);
    if (!w || IsTextInput(w)) return nullptr;
    // Up to the top-level window only: a popup menu parented to a view is not inside it.
    for (QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget()) {
        if (auto* wnd = dynamic_cast<Wnd*>(p)) return wnd;
    }
    return nullptr;
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    TakeOver(event);  // it sees every event first, messages posted from other threads included
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    Wnd* wnd = RoutingWindowOf(watched);
    if (!wnd) return false;

    if (type == QEvent::KeyPress && lastOverride_.valid) {
        const Offered o = lastOverride_;
        lastOverride_.valid = false;
        if (o.target == watched && o.key == ke->key() && o.modifiers == static_cast<int>(ke->modifiers()) &&
            o.scanCode == ke->nativeScanCode())
            return o.consumed;
    }
    if (type != QEvent::ShortcutOverride) lastOverride_.valid = false;

    const KeyMessage key = KeyMessageFromEvent(*ke);
    if (key.message == 0) return false;
    const bool consumed = wnd->PreTranslateKey(key);
    if (type == QEvent::ShortcutOverride) {
        lastOverride_ = {watched, ke->key(), static_cast<int>(ke->modifiers()), ke->nativeScanCode(), consumed, true};
        if (consumed) ke->accept();
    }
    return consumed;
}

}  // namespace platform::ui
