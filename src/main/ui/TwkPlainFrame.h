#pragma once
// The program's main window for now: an empty top-level window titled "Tarnwick2". The main frame
// with its tabs, panes and bars replaces it.

#include <QMainWindow>

namespace twk {

class TwkPlainFrame : public QMainWindow {
public:
    TwkPlainFrame();
};

}  // namespace twk
