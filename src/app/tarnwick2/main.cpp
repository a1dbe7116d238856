// The program's entry point: the application object started, the event loop run, and the designed
// shut-down. SIGTERM and SIGINT close the main window without a question (running jobs are
// cancelled), so a session logout or a service stop still saves the settings and removes the
// temporary folder.

#include "ui/shell/CTwkApp.h"
#include "ui/shell/TwkPlainFrame.h"
#include "platform/process/quit_signals.h"
#include "platform/ui/warm_up.h"
#include "core/base/TwkAppLink.h"

#include <QApplication>

#include <string>
#include <vector>

// The program's static objects, constructed in this order before main() and destroyed in reverse
// after it. The process-wide locks come into being in the same phase, in their designed order, in
// libqz/qzProcessLocks.cpp and tool/TwkEventLock.cpp; they are never destroyed (see there).
twk::CTwkModule g_twkModule;
twk::CTwkApp theApp;

int main(int argc, char** argv)
{
    const bool signalsInstalled = platform::process::InstallQuitSignals();
    // Needs no application object: read beside its making (the window's text waits for it).
    const platform::ui::FontConfigWarmUp fontConfig;
    QApplication qapp(argc, argv);

    std::vector<std::u16string> args;
    const QStringList arguments = QCoreApplication::arguments();  // Qt's own options taken out
    for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdU16String());

    if (!theApp.InitInstance(args)) return theApp.ExitInstance();
    if (!signalsInstalled) twk::LogMsg(u"error:The quit signals could not be handled");
    else theApp.MainFrame()->WatchQuitSignals();

    twk::LogMsg(u"step:Tarnwick2 started, log %s, temporary folder %s", theApp.App().LogPath(), theApp.App().TempFolder());
    theApp.SetExitCode(qapp.exec());
    twk::LogMsg(u"step:Tarnwick2 ends");
    return theApp.ExitInstance();
}
