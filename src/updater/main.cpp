// The updater program: brings itself up to date, then checks for and installs an update of the
// file manager in its dialog.
#include <QApplication>
#include <QStringList>

#include "updater/CUpdaterApp.h"
#include "updater/CUpdaterDlg.h"

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(QString::fromLocal8Bit(argv[i]));

    updater::CUpdaterApp::Seams seams;
    // The window system is reached only when the dialog is shown: the second stage runs without one.
    seams.showDialog = [&argc, argv](updater::CUpdaterApp& app) {
        QApplication application(argc, argv);
        updater::CUpdaterDlg dialog(app.Settings(), app.GetInstallFolder());
        dialog.show();
        dialog.exec();
        return 0;
    };
    updater::CUpdaterApp app(std::move(seams));
    return app.InitInstance(arguments);
}
