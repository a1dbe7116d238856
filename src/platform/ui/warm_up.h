#pragma once
// Readies, beside the program's own start, what the first window of a widget program waits for
// and no part of the program decides: the image-format plug-ins (Qt loads every one of them the
// first time any image or icon file is read, the menu bar's own images included), the font
// database (the system's font configuration read, every installed font listed, and the fall-back
// faces of the application font looked up), the MIME database (the system's shared MIME
// information read, which the file icons are named from) and the icon theme (its index files read).
// Whoever needs one of them first waits on Qt's own lock for the work already under way instead of
// doing it again.

#include <QFont>
#include <QString>

#include <thread>
#include <utility>
#include <vector>

namespace platform::ui {

// Reads the system's font configuration (most of what the font database costs, and the first thing
// the window's text waits for) on a thread of its own. It needs no application object, so the
// program starts it first thing in main(), beside the application object's making; PrepareText and
// the warm-up's font thread wait for it instead of reading the configuration a second time.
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

// Readies the calling thread's own font engines (Qt keeps them per thread, so no other thread can do
// this for it) for each face and the text that will be written in it: the face's files opened and
// its glyphs' advances loaded, so the window's first layout finds them made.
void PrepareText(const std::vector<std::pair<QFont, QString>>& texts);

class WarmUp {
public:
    // Starts the work on four threads; call once the QGuiApplication exists and the icon theme is
    // chosen.
    WarmUp();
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
