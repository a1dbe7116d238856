#pragma once
// Readies, beside the program's own start, what the first window of a widget program waits for
// and no part of the program decides: the image-format plug-ins (Qt loads every one of them the
// first time any image or icon file is read, the menu bar's own images included), the font
// database (the system's font configuration read, every installed font listed, and the fall-back
// faces of the application font and of the faces the window writes in looked up), the MIME
// database (the system's shared MIME information read, which the file icons are named from) and
// the icon theme (its index files read). Whoever needs one of them first waits on Qt's own lock for
// the work already under way instead of doing it again.

#include <QFont>

#include <thread>
#include <vector>

namespace platform::ui {

// Reads the system's font configuration (the larger half of what the font database costs) on a
// thread of its own. It needs no application object, so the program starts it first thing in
// main(); the warm-up's font thread waits for it instead of reading the configuration again.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    // Waits for it.
    ~FontConfigWarmUp();
    // Waits for the reading under way, if any; returns at once when none was started.
    static void Wait();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;
};

class WarmUp {
public:
    // Starts the work on four threads; call once the QGuiApplication exists and the icon theme is
    // chosen. faces: the fonts besides the application's that the first window writes Japanese in.
    explicit WarmUp(std::vector<QFont> faces = {});
    // Waits for them.
    ~WarmUp();
    // Waits for the icon theme's reading: Qt's icon loader has no lock of its own, so nothing else
    // may look up an icon before this returns.
    void WaitForIcons();
    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;

private:
    std::thread imageFormats_;
    std::thread fonts_;
    std::thread mimeTypes_;
    std::thread icons_;
};

}  // namespace platform::ui
