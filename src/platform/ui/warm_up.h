#pragma once
// Readies, beside the program's own start, what the first window of a widget program waits for
// and no part of the program decides: the image-format plug-ins (Qt loads every one of them the
// first time any image or icon file is read, the menu bar's own images included), the font
// database (the system's font configuration read and every installed font listed) and the MIME
// database (the system's shared MIME information read, which the file icons are named from).
// Whoever needs one of them first waits on Qt's own lock for the work already under way instead of
// doing it again.

#include <thread>

namespace platform::ui {

class WarmUp {
public:
    // Starts the work on three threads; call once the QGuiApplication exists.
    WarmUp();
    // Waits for them.
    ~WarmUp();
    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;

private:
    std::thread imageFormats_;
    std::thread fonts_;
    std::thread mimeTypes_;
};

}  // namespace platform::ui
