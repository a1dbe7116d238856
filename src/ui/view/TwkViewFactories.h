#pragma once
// The view factories: one object per view kind that says which addresses the kind can show, under
// which name the user picks it and which view class a frame creates for it. This file holds the
// details view's factory; the other kinds follow its shape with their own keys and names.

#include "libqz/qzObject.h"
#include "core/items/TwkXFactory.h"

#include <string>

namespace twk {

class TwkDetailViewFactory : public libqz::qzObjectRoot<TwkDetailViewFactory, TwkXViewFactory> {
public:
    static constexpr libqz::qzGuid kId{0x9E8C3B6D, 0x50E8, 0x490A, {0x8E, 0xFA, 0x3B, 0x4F, 0x50, 0x34, 0x00, 0xDF}};
    static constexpr const char16_t* kSchemeKey = u"twk.detail.view.support.scheme";

    explicit TwkDetailViewFactory(TwkViewClass viewClass) : viewClass_(std::move(viewClass)) {}

    // True when the address's scheme is one of the comma-separated list under kSchemeKey (none
    // while the key is unset).
    bool SupportsAddress(const std::u16string& address) override;
    const TwkViewClass& GetViewClass() override { return viewClass_; }
    std::u16string GetName() override { return u"Details"; }

private:
    TwkViewClass viewClass_;
};

// Installs the details factory in its slot of the view-factory registry, making views of the
// given class; the program calls it before the core services start.
void RegisterDetailViewFactory(TwkViewClass detailViewClass);

}  // namespace twk
