#pragma once
// The plain view: an empty document view that stands in a pane while no item view or viewer is
// shown. It draws nothing and handles no message itself; every key message aimed at it goes to the
// application's key handling first, so the global key map still works while it has the focus.

#include "platform/ui/view_window.h"

#include <cstdint>
#include <functional>

namespace twk {

class CTwkView : public platform::ui::View {
public:
    // The application's key handling: true consumes the message. held: the modifier bits.
    using KeyboardHook = std::function<bool(uint32_t message, uint32_t virtualKey, uint32_t held)>;

    explicit CTwkView(QWidget* parent = nullptr);

    // Installed by the application while its key handling runs; empty: no key is consumed.
    static void SetKeyboardHook(KeyboardHook hook);
    static platform::RuntimeClass GetRuntimeClass();

    bool PreTranslateKey(const platform::KeyMessage& key) override;
};

}  // namespace twk
