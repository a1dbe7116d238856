// The updater program: brings itself up to date, then checks for and installs an update of the
// file manager in its dialog.
#include <QApplication>
#include <QStringList>

#include "platform/fs/app_folders.h"
#include "updater/CUpdaterApp.h"
#include "updater/CUpdaterDlg.h"
#include "updater/UpdaterLog.h"
#include "platform/ui/translations.h"

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(QString::fromLocal8Bit(argv[i]));
    updater::SetLogFile(updater::LogPathFor(platform::ProgramPath(), platform::LogFolder(platform::ProgramFolder())));

    updater::CUpdaterApp::Seams seams;
    // The window system is reached only when the dialog is shown: the second stage runs without one.
    seams.showDialog = [&argc, argv](updater::CUpdaterApp& app) {
        QApplication application(argc, argv);
        platform::ui::InstallQtTranslations(application);
        updater::CUpdaterDlg::Seams dialogSeams;
        if (app.SelfUpdatePending())
            dialogSeams.selfUpdate = [&app](const libtwk_xml::XmlTag* info, const std::atomic<bool>* cancel) {
                return app.SelfUpdate(info, cancel);
            };
        updater::CUpdaterDlg dialog(app.Settings(), app.GetInstallFolder(), std::move(dialogSeams));
        dialog.show();
        dialog.exec();
        return dialog.ExitCode();
    };
    updater::CUpdaterApp app(std::move(seams));
    return app.InitInstance(arguments);
}
