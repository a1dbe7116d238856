#include "platform/window/window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/sync/handover.h"

namespace platform {

namespace {

// Lock order: the table mutex, then Qt's own post-event lock (taken inside postEvent). Destruction
// takes the table mutex too, so a post either reaches the queue before the window leaves the table
// (and QObject's destructor then discards it) or finds the handle gone.
std::mutex& TableMutex()
{
    static std::mutex m;
    return m;
}

std::unordered_map<WindowHandle, Window*>& Table()
{
    static std::unordered_map<WindowHandle, Window*> t;
    return t;
}

std::atomic<WindowHandle> g_nextHandle{1};

thread_local int t_noCrossThreadSend = 0;
std::atomic<uint64_t> g_refusedSends{0};

class MessageEvent : public QEvent {
public:
    MessageEvent(UINT msg, WPARAM w, LPARAM l, std::shared_ptr<std::promise<LRESULT>> reply = nullptr)
        : QEvent(static_cast<QEvent::Type>(MessageEventType())), msg(msg), wParam(w), lParam(l),
          reply_(std::move(reply))
    {
    }
    // A sent message that never ran (its window went away first) still releases its sender.
    ~MessageEvent() override
    {
        TakeOver(this);  // also when it is discarded undelivered, on whichever thread that is
        if (reply_) Answer(0);
    }
    void Answer(LRESULT r)
    {
        if (!reply_) return;
        reply_->set_value(r);
        reply_.reset();
    }

    const UINT msg;
    const WPARAM wParam;
    const LPARAM lParam;

private:
    std::shared_ptr<std::promise<LRESULT>> reply_;
};

}  // namespace

int MessageEventType()
{
    static const int type = QEvent::registerEventType();
    return type;
}

Window::Window() : handle_(g_nextHandle.fetch_add(1))
{
    std::lock_guard lock(TableMutex());
    Table().emplace(handle_, this);
}

Window::~Window()
{
    std::lock_guard lock(TableMutex());
    Table().erase(handle_);
}

LRESULT Window::WindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

bool Window::event(QEvent* e)
{
    TakeOver(e);  // a message from another thread came through Qt's queue
    if (e->type() != MessageEventType()) return QObject::event(e);
    auto* m = static_cast<MessageEvent*>(e);
    m->Answer(WindowProc(m->msg, m->wParam, m->lParam));
    return true;
}

bool PostMessage(WindowHandle window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(TableMutex());
    auto it = Table().find(window);
    if (it == Table().end()) return false;
    auto* event = new MessageEvent(msg, wParam, lParam);
    HandOver(event);
    QCoreApplication::postEvent(it->second, event);
    return true;
}

LRESULT SendMessage(WindowHandle window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::future<LRESULT> answer;
    Window* direct = nullptr;
    {
        std::lock_guard lock(TableMutex());
        auto it = Table().find(window);
        if (it == Table().end()) return 0;
        if (it->second->thread() == QThread::currentThread()) {
            // Windows are destroyed on their own thread, so it stays alive for this call.
            direct = it->second;
        } else if (t_noCrossThreadSend > 0) {
            // Waiting here could wait for a thread that waits for a lock this thread holds.
            ++g_refusedSends;
            qWarning("SendMessage(%u) to another thread's window refused while holding the event lock", msg);
            return 0;
        } else {
            auto reply = std::make_shared<std::promise<LRESULT>>();
            answer = reply->get_future();
            auto* event = new MessageEvent(msg, wParam, lParam, std::move(reply));
            HandOver(event);
            QCoreApplication::postEvent(it->second, event);
        }
    }
    if (direct) return direct->WindowProc(msg, wParam, lParam);
    return answer.get();
}

void EnterNoCrossThreadSend() { ++t_noCrossThreadSend; }
void LeaveNoCrossThreadSend() { --t_noCrossThreadSend; }
uint64_t RefusedCrossThreadSends() { return g_refusedSends.load(); }

bool IsWindow(WindowHandle window)
{
    std::lock_guard lock(TableMutex());
    return Table().count(window) != 0;
}

}  // namespace platform
