#pragma once
// The texts of Qt's own buttons and dialogs (Cancel, Yes, No, the file and colour pickers) in the
// program's language: its own texts are Japanese whatever the session's locale says, so Qt's must
// be too, or a box would ask in Japanese and answer in English.

class QCoreApplication;

namespace platform::ui {

// Installs Qt's Japanese catalogue (Debian's qt6-translations-l10n) into the application; false
// when the catalogue is not installed, in which case Qt's texts stay English. Installing it again
// changes nothing.
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace platform::ui
