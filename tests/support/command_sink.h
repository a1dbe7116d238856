#pragma once
// A window that records the commands posted to it (WM_COMMAND with lParam 0), as the main frame
// would receive them.

#include "platform/window/window.h"

#include <vector>

namespace twk_test {

class CommandSink : public platform::Window {
public:
    std::vector<WPARAM> commands;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_COMMAND && lParam == 0) commands.push_back(wParam);
        return 0;
    }
};

}  // namespace twk_test
