/*
 * Provides a bare top-level window that collects paths to open and comes to the front on request.
 * QueueOpenPath only stores a path; TwkMsgOpenFile, arriving through the nested message window,
 * drains the store into OpenPath and then raises the frame, so a path has to be queued before the
 * message is handled. A path from the command line skips the queue, and quit signals come in
 * through a descriptor that the Qt event loop watches.
 */
#include "ui/shell/TwkPlainFrame.h"

#include "platform/process/quit_signals.h"
#include "core/base/TwkCodes.h"

#include <QSettings>
#include <QSocketNotifier>

namespace twk {

class TwkPlainFrame::MsgWindow : public platform::Window {
public:
    explicit MsgWindow(TwkPlainFrame& frame) : frame_(frame) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override { return frame_.OnMessage(msg, wParam, lParam); }

private:
    TwkPlainFrame& frame_;
};

TwkPlainFrame::TwkPlainFrame() : msgWnd_(std::make_unique<MsgWindow>(*this))
{
    setWindowTitle(QStringLiteral("Tarnwick2"));
    resize(960, 640);
}

TwkPlainFrame::~TwkPlainFrame() = default;

platform::WindowHandle TwkPlainFrame::Handle() const
{
    return msgWnd_->GetHandle();
}

void TwkPlainFrame::Broadcast(UINT msg) {}

bool TwkPlainFrame::ProcessShellCommand(const platform::process::CommandLineInfo& info)
{
    if (info.shellCommand == platform::process::CommandLineInfo::ShellCommand::kFileOpen) OpenPath(info.fileName);
    return true;
}

void TwkPlainFrame::QueueOpenPath(std::u16string path)
{
    pendingPaths_.push_back(std::move(path));
}

void TwkPlainFrame::ShowAndActivate()
{
    if (isMinimized()) showNormal();
    else show();
    raise();
    activateWindow();
}

LRESULT TwkPlainFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == TwkMsgOpenFile) {
        std::vector<std::u16string> paths;
        // Empties the queue before the first OpenPath call, so a path queued while these are being
        // opened waits for the next message.
        paths.swap(pendingPaths_);
        if (paths.empty()) {
            // Sent without a path of its own: the hand-over value of the profile.
            const QString value = QSettings(QStringLiteral("tarnwick software"), QStringLiteral("Tarnwick2"))
                                      .value(QStringLiteral("Sys/Work/OpenFileName"))
                                      .toString();
            if (!value.isEmpty()) paths.push_back(value.toStdU16String());
        }
        for (const auto& path : paths) OpenPath(path);
        ShowAndActivate();
        return 0;
    }
    return 0;
}

void TwkPlainFrame::WatchQuitSignals()
{
    const int fd = platform::process::QuitSignalFd();
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        // Draining comes first because the notifier keeps firing while the descriptor has unread
        // data.
        platform::process::DrainQuitSignals();
        CloseOnQuitSignal();
    });
}

}  // namespace twk
