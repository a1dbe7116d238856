#pragma once
// The program's main window for now: an empty top-level window titled "Tarnwick2". The main frame
// with its tabs, panes and bars replaces it; the virtual members are the points where it does its
// own work (broadcasts to its panes and views, tabs, the open-address menu, the update notice).
//
// The frame owns a numbered message window (its handle is the "main frame window" of the core) on
// which it takes TwkMsgOpenFile: a later start of the program handed over a path to open, and the
// frame comes to the front.

#include "platform/base/win_types.h"
#include "platform/process/command_line.h"
#include "platform/window/window.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

namespace twk {

class TwkPlainFrame : public QMainWindow {
public:
    TwkPlainFrame();
    ~TwkPlainFrame() override;

    platform::WindowHandle Handle() const;

    // Sends msg to every window that listens to the frame's broadcasts (panes, views, the filter
    // window): none in the plain frame.
    virtual void Broadcast(UINT msg);
    // The command line's request (a new tab, or a tab on its path); false ends the start.
    virtual bool ProcessShellCommand(const platform::process::CommandLineInfo& info);
    virtual void NewTab() {}
    virtual void ShowOpenAddressMenu(const QPoint& at) {}
    // Hides the update notice bar when it is shown.
    virtual void HideUpdateNotice() {}
    // SIGTERM or SIGINT arrived: nobody may be there to answer a question, so the frame closes
    // without asking (the main frame cancels its running jobs first).
    virtual void CloseOnQuitSignal() { close(); }
    // Calls CloseOnQuitSignal each time a quit signal arrives (platform::process::InstallQuitSignals
    // must have succeeded).
    void WatchQuitSignals();

    // A path handed over by a later start; opened when TwkMsgOpenFile arrives (user-interface thread).
    void QueueOpenPath(std::u16string path);
    // Shown in its normal state, raised and activated.
    void ShowAndActivate();
    // Paths the frame was asked to open, oldest first.
    const std::vector<std::u16string>& OpenRequests() const { return openRequests_; }

protected:
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // Opens one path (the main frame: in a tab). The plain frame only records it.
    virtual void OpenPath(const std::u16string& path) { openRequests_.push_back(path); }

private:
    class MsgWindow;
    std::unique_ptr<MsgWindow> msgWnd_;
    std::vector<std::u16string> pendingPaths_;
    std::vector<std::u16string> openRequests_;
};

}  // namespace twk
