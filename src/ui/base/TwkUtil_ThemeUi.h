#pragma once
// The theme lookups of the label drawing answered by the theme store.

#include "core/sys/TwkThemeServer.h"
#include "ui/base/TwkUtil_Draw.h"

namespace twk::util {

class TwkStoreLabelTheme : public TwkXLabelTheme {
public:
    // With no server every lookup finds nothing (black).
    explicit TwkStoreLabelTheme(const TwkThemeServer* server) : server_(server) {}

    // TwkThemeColor::Resolve.
    TwkLabelColors Resolve(std::u16string_view name) const override;
    // TwkThemeColor::ApplyNearest on the given colours.
    void ApplyNearest(TwkLabelColors& colors, std::u16string_view name) const override;

private:
    const TwkThemeServer* server_;
};

}  // namespace twk::util
