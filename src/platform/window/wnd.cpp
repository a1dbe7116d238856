/*
 * Turns messages and timer ticks into calls of virtual handlers. A sent message goes straight to
 * Dispatch, a posted one comes back through the hidden port's WindowProc; either way OnMessage
 * gets the first look and DefWindowProc answers what it declines. Timers run as Qt timers on the
 * port, with timers_ translating between the caller's ids and Qt's. A null port_ marks a destroyed
 * window, so methods that use the port test it first.
 */
#include "platform/window/wnd.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>

namespace platform {

class Wnd::Port : public Window {
public:
    explicit Port(Wnd& owner) : owner_(owner) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override { return owner_.Dispatch(msg, wParam, lParam); }

protected:
    void timerEvent(QTimerEvent* e) override { owner_.OnQtTimer(e->timerId()); }

private:
    Wnd& owner_;
};

bool IsUiThread()
{
    // Without an application object no thread counts as the user-interface thread, so the answer
    // is false.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

Wnd::Wnd() : port_(std::make_unique<Port>(*this)) {}

Wnd::~Wnd()
{
    DestroyWindow();
}

void Wnd::DestroyWindow()
{
    if (!port_) return;
    // Leaving the handle table first makes every later post fail; destroying the port drops the
    // posts already queued and its timers.
    timers_.clear();
    port_.reset();
}

WindowHandle Wnd::GetSafeHwnd() const
{
    return port_ ? port_->GetHandle() : 0;
}

LRESULT Wnd::Send(UINT msg, WPARAM wParam, LPARAM lParam)
{
    Q_ASSERT_X(IsUiThread(), "Wnd::Send", "sent from a thread other than the user-interface thread");
    return Dispatch(msg, wParam, lParam);
}

bool Wnd::Post(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const WindowHandle h = GetSafeHwnd();
    return h != 0 && PostMessage(h, msg, wParam, lParam);
}

LRESULT Wnd::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (OnMessage(msg, wParam, lParam, result)) return result;
    return DefWindowProc(msg, wParam, lParam);
}

bool Wnd::OnMessage(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

void Wnd::OnTimer(uintptr_t) {}

bool Wnd::PreTranslateKey(const KeyMessage&)
{
    return false;
}

LRESULT Wnd::DefWindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

uintptr_t Wnd::SetTimer(uintptr_t id, unsigned intervalMs)
{
    if (id == 0 || !port_) return 0;
    // The old Qt timer has to go first: overwriting its entry would leave it ticking under a Qt id
    // that nothing maps. If startTimer then fails, the id has no timer at all.
    KillTimer(id);
    const int qtId = port_->startTimer(static_cast<int>(intervalMs));
    if (qtId == 0) return 0;
    timers_[id] = {qtId, static_cast<int>(intervalMs)};
    return id;
}

bool Wnd::KillTimer(uintptr_t id)
{
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    if (port_) port_->killTimer(it->second.first);
    timers_.erase(it);
    return true;
}

int Wnd::TimerInterval(uintptr_t id) const
{
    auto it = timers_.find(id);
    return it == timers_.end() ? -1 : it->second.second;
}

// Searches by value because the map is keyed by the caller's id; a tick with no entry is ignored.
void Wnd::OnQtTimer(int qtId)
{
    for (const auto& [id, t] : timers_) {
        if (t.first == qtId) {
            OnTimer(id);
            return;  // the handler may have changed the map
        }
    }
}

}  // namespace platform
