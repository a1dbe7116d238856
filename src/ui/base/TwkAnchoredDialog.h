#pragma once
// A dialog of the kit whose controls follow its client area through an anchor list: subclasses
// add their anchors in OnInitDialog (AnchorControls), and every later size change moves them.

#include "libqz_ui/qzDialogAnchor.h"
#include "platform/ui/dialog.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace twk {

class TwkAnchoredDialog : public platform::ui::Dialog {
public:
    using platform::ui::Dialog::Dialog;

    void OnSize(int width, int height) override;

protected:
    // Anchors the controls (id, qzDialogAnchor flags), records the client rectangle at start and
    // starts anchoring.
    void AnchorControls(const std::vector<std::pair<int, uint32_t>>& anchors);

    libqz::qzDialogAnchor anchor_;
    QRect clientAtStart_;
    bool anchoring_ = false;
};

}  // namespace twk
