#include "platform/ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform::ui {

bool InstallQtTranslations(QCoreApplication& app)
{
    static const QString kName = QStringLiteral("platform.ui.qtbase_ja");
    if (app.findChild<QTranslator*>(kName, Qt::FindDirectChildrenOnly)) return true;
    // Parented to the application: it lives exactly as long as the texts it serves.
    auto* translator = new QTranslator(&app);
    translator->setObjectName(kName);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace platform::ui
