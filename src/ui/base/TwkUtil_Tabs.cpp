#include "ui/base/TwkUtil_Tabs.h"

#include "platform/text/utf.h"
#include "core/base/TwkCodes.h"

#include <QTabWidget>
#include <QWidget>

#include <filesystem>
#include <system_error>

namespace twk::util {

namespace {
TwkXTabHost* g_tabHost = nullptr;  // UI thread only
}  // namespace

void SetTabHost(TwkXTabHost* host) { g_tabHost = host; }
TwkXTabHost* TabHost() { return g_tabHost; }

void BroadcastToAllViews(UINT message)
{
    if (!g_tabHost) return;
    // A copy: a view may open or close tabs while it handles the message. A closed view's handle
    // names no live window any more and the send is dropped.
    const std::vector<platform::WindowHandle> views = g_tabHost->AllViewWindows();
    for (platform::WindowHandle view : views) platform::SendMessage(view, message, 0, 0);
}

LRESULT SendToActiveView(const TwkXTabHost* mainFrame, LPARAM parameter)
{
    if (!mainFrame) return 0;
    const platform::WindowHandle view = mainFrame->ActiveViewWindow();
    if (!view) return 0;
    return platform::SendMessage(view, TwkMsgExecExternalProgram, 0, parameter);
}

void ActivateDocumentFrame(const TwkXTabDocument* document, const TwkXTabHost* mainFrame)
{
    if (!document || !mainFrame) return;
    QTabWidget* tabs = mainFrame->TabContainer();
    if (!tabs) return;
    // The view's frame is the nearest ancestor that is a page of the tab container.
    for (QWidget* w = document->FirstViewWidget(); w; w = w->parentWidget()) {
        if (tabs->indexOf(w) >= 0) {
            tabs->setCurrentWidget(w);
            return;
        }
    }
}

std::u16string GetActiveFolderPath(const TwkXTabHost* mainFrame)
{
    if (!mainFrame) return {};
    const std::optional<std::u16string> name = mainFrame->ActiveFolderNameForParse();
    if (!name || name->empty()) return {};
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(platform::Utf16ToUtf8(*name)), ec)) return {};
    return *name;
}

}  // namespace twk::util
