/*
 * Holds the process-wide pointers and the log sink behind the Attach, Set and Core functions. Most
 * are single atomics, so a getter sees whatever was stored last; the sink is a whole function
 * object and needs a mutex.
 */
#include "core/base/TwkAppLink.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace twk {

namespace {

std::mutex g_sinkMutex;
std::shared_ptr<const TwkLogSink> g_sink;
std::atomic<TwkSys*> g_sys{nullptr};
std::atomic<TwkPropertyMap*> g_stateMap{nullptr};
std::atomic<platform::WindowHandle> g_mainFrame{0};
std::atomic<TwkTaskManager*> g_taskManager{nullptr};
// Not atomic, unlike its neighbours: it relies on being used from one thread.
TwkKeyHandler* g_keyHandler = nullptr;
std::atomic<TwkLogPaneQueue*> g_logPaneQueue{nullptr};

}  // namespace

void SetLogSink(TwkLogSink sink)
{
    // An empty function becomes a null pointer, so LogText has one test for "no sink".
    auto next = sink ? std::make_shared<const TwkLogSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(next);
}

void LogText(const std::u16string& text)
{
    // This reference keeps the sink alive during the call, so a replaced sink may still be running
    // after SetLogSink has returned.
    std::shared_ptr<const TwkLogSink> sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink) (*sink)(text);  // outside the lock: a sink may log again or take its own locks
}

void AttachCore(TwkSys* sys, TwkPropertyMap* stateMap)
{
    g_sys.store(sys);
    g_stateMap.store(stateMap);
}

TwkSys* CoreSys()
{
    return g_sys.load();
}

TwkPropertyMap* CoreStateMap()
{
    return g_stateMap.load();
}

void AttachTaskManager(TwkTaskManager* manager)
{
    g_taskManager.store(manager);
}

TwkTaskManager* CoreTaskManager()
{
    return g_taskManager.load();
}

void AttachKeyHandler(TwkKeyHandler* handler)
{
    g_keyHandler = handler;
}

TwkKeyHandler* CoreKeyHandler()
{
    return g_keyHandler;
}

void AttachLogPaneQueue(TwkLogPaneQueue* queue)
{
    g_logPaneQueue.store(queue);
}

TwkLogPaneQueue* CoreLogPaneQueue()
{
    return g_logPaneQueue.load();
}

void SetMainFrameWindow(platform::WindowHandle window)
{
    g_mainFrame.store(window);
}

platform::WindowHandle MainFrameWindow()
{
    return g_mainFrame.load();
}

}  // namespace twk
