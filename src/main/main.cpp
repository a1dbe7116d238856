// The program's entry point: the application object started, the event loop run, and the designed
// shut-down. SIGTERM and SIGINT close the main window like the user does, so a
// session logout or a service stop still saves the settings and removes the temporary folder.

#include "main/ui/CTwkApp.h"
#include "main/ui/TwkPlainFrame.h"
#include "platform/ui/warm_up.h"
#include "tool/TwkAppLink.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop picks the byte up.
void OnQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Installed before anything else, so a signal that arrives during start-up waits in the pipe until
// the event loop runs instead of killing the program half-started.
bool InstallQuitSignals()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace

// The program's static objects, constructed in this order before main() and destroyed in reverse
// after it. The process-wide locks come into being in the same phase, in their designed order, in
// libqz/qzProcessLocks.cpp and tool/TwkEventLock.cpp; they are never destroyed (see there).
twk::CTwkModule g_twkModule;
twk::CTwkApp theApp;

int main(int argc, char** argv)
{
    const bool signalsInstalled = InstallQuitSignals();
    // Needs no application object: read beside its making (the window's text waits for it).
    const platform::ui::FontConfigWarmUp fontConfig;
    QApplication qapp(argc, argv);

    std::vector<std::u16string> args;
    const QStringList arguments = QCoreApplication::arguments();  // Qt's own options taken out
    for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdU16String());

    if (!theApp.InitInstance(args)) return theApp.ExitInstance();
    if (!signalsInstalled) twk::LogMsg(u"error:The quit signals could not be handled");

    twk::TwkPlainFrame& frame = *theApp.MainFrame();
    std::unique_ptr<QSocketNotifier> quitNotifier;
    if (signalsInstalled) {
        quitNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, &frame, [&frame] {
            char buf[16];
            while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
            }
            frame.close();
        });
    }

    twk::LogMsg(u"step:Tarnwick2 started, log %s, temporary folder %s", theApp.App().LogPath(), theApp.App().TempFolder());
    theApp.SetExitCode(qapp.exec());
    twk::LogMsg(u"step:Tarnwick2 ends");
    quitNotifier.reset();
    return theApp.ExitInstance();
}
