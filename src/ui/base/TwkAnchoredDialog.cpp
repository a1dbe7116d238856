/*
 * The anchoring flag goes up last, so a resize that arrives before the controls are anchored finds
 * it false and moves nothing.
 */
#include "ui/base/TwkAnchoredDialog.h"

namespace twk {

void TwkAnchoredDialog::AnchorControls(const std::vector<std::pair<int, uint32_t>>& anchors)
{
    clientAtStart_ = InitialClientRect();
    anchor_.SetDialog(this, clientAtStart_);
    for (const auto& [id, flags] : anchors) anchor_.Add(id, flags);
    anchor_.Init();
    anchoring_ = true;
}

void TwkAnchoredDialog::OnSize(int width, int height)
{
    if (anchoring_) anchor_.Resize(width, height);
}

}  // namespace twk
