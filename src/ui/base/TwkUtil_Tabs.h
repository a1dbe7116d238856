#pragma once
// Messages to the views of every tab, and the active tab of the main window.
//
// The main frame reaches its tabs through TwkXTabHost, which it implements; the application
// registers its one main frame with SetTabHost for the broadcasts. While no host is registered
// (or a null one is passed) every helper does nothing and gives its empty result. All of this
// runs on the user-interface thread; messages are sent, so each view has handled one before the
// next view gets it.

#include "platform/base/win_types.h"
#include "platform/window/window.h"

#include <optional>
#include <string>
#include <vector>

class QTabWidget;
class QWidget;

namespace twk::util {

class TwkXTabHost {
public:
    virtual ~TwkXTabHost() = default;
    // The window of every view of every document, documents in their template's order, views in
    // their document's order.
    virtual std::vector<platform::WindowHandle> AllViewWindows() const = 0;
    // The active view of the active tab frame; 0 when there is no tab or no view.
    virtual platform::WindowHandle ActiveViewWindow() const = 0;
    // The value "NameForParse" of the current folder of the active view's document; nothing when
    // there is no tab, view, document or folder, or the folder has no such value.
    virtual std::optional<std::u16string> ActiveFolderNameForParse() const = 0;
    // The container whose pages are the tab frames.
    virtual QTabWidget* TabContainer() const = 0;
    // Opens a new tab, makes it current and sends it to the address; false when no tab was opened.
    virtual bool OpenAddressInNewTab(const std::u16string& address) { return false; }
    // Sends the active tab to the address; false when there is no active tab.
    virtual bool OpenAddressInActiveTab(const std::u16string& address) { return false; }
};

// A tab's document as ActivateDocumentFrame needs it.
class TwkXTabDocument {
public:
    virtual ~TwkXTabDocument() = default;
    // The widget of the document's first view; null when it has none.
    virtual QWidget* FirstViewWidget() const = 0;
};

void SetTabHost(TwkXTabHost* host);
TwkXTabHost* TabHost();

// Sends the message with both parameters 0 to every view of the registered host, in turn.
void BroadcastToAllViews(UINT message);
// Sends TwkMsgExecExternalProgram (32784) with wParam 0 and the parameter as lParam to the active
// view and returns its answer; 0 with no active view.
LRESULT SendToActiveView(const TwkXTabHost* mainFrame, LPARAM parameter);
// Makes the tab frame that holds the document's first view the current tab; nothing when that
// view is in no tab frame of the main window.
void ActivateDocumentFrame(const TwkXTabDocument* document, const TwkXTabHost* mainFrame);
// The active tab's current folder as a path, when the folder names one and it exists; else empty.
// A caller that opens a terminal or file browser there passes it as the working directory or as
// one argument (QProcess::startDetached), never inside a command text for a shell.
std::u16string GetActiveFolderPath(const TwkXTabHost* mainFrame);

}  // namespace twk::util
