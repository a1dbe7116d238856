#include "ui/view/TwkXCmdBarHost.h"

namespace twk {

namespace {

// Set and read on the user-interface thread only.
TwkXCmdBarHost* g_mainHost = nullptr;

}  // namespace

void SetMainCmdBarHost(TwkXCmdBarHost* host) { g_mainHost = host; }

TwkXCmdBarHost* MainCmdBarHost() { return g_mainHost; }

}  // namespace twk
