#pragma once
// The view factories: one object per view kind that says which addresses the kind can show, under
// which name the user picks it and which view class a frame creates for it. Each supports the
// addresses whose scheme is in the comma-separated list under its scheme key (none while the key
// is unset); a view kind can still be chosen by its name.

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

// The picture views' factories: each makes its own view class.
template <class Self>
class TwkPictureViewFactory : public libqz::qzObjectRoot<Self, TwkXViewFactory> {
public:
    explicit TwkPictureViewFactory(TwkViewClass viewClass) : viewClass_(std::move(viewClass)) {}
    bool SupportsAddress(const std::u16string& address) override;
    const TwkViewClass& GetViewClass() override { return viewClass_; }
    std::u16string GetName() override { return Self::kName; }

private:
    TwkViewClass viewClass_;
};

class TwkThumbViewFactory : public TwkPictureViewFactory<TwkThumbViewFactory> {
public:
    static constexpr libqz::qzGuid kId{0xD161242E, 0xD74F, 0x4381, {0x92, 0xC9, 0x96, 0xEF, 0xAA, 0x22, 0x10, 0x4E}};
    static constexpr const char16_t* kSchemeKey = u"twk.thumb.view.support.scheme";
    static constexpr const char16_t* kName = u"Thumbnails";
    TwkThumbViewFactory();
};

class TwkMixViewFactory : public TwkPictureViewFactory<TwkMixViewFactory> {
public:
    static constexpr libqz::qzGuid kId{0x8B54C4F5, 0xF632, 0x4D9D, {0x96, 0xB2, 0x68, 0x9F, 0xC4, 0x49, 0xE7, 0xAA}};
    static constexpr const char16_t* kSchemeKey = u"twk.mix.view.support.scheme";
    static constexpr const char16_t* kName = u"Mix";
    TwkMixViewFactory();
};

class TwkMovieViewFactory : public TwkPictureViewFactory<TwkMovieViewFactory> {
public:
    static constexpr libqz::qzGuid kId{0x79516792, 0x1F1A, 0x4988, {0xAD, 0xDE, 0x44, 0xB9, 0x51, 0xC8, 0xE6, 0xD2}};
    static constexpr const char16_t* kSchemeKey = u"twk.movie.view.support.scheme";
    static constexpr const char16_t* kName = u"Movie";
    TwkMovieViewFactory();
};

class TwkSmileVideoViewFactory : public TwkPictureViewFactory<TwkSmileVideoViewFactory> {
public:
    static constexpr libqz::qzGuid kId{0x982D101C, 0xD503, 0x43AA, {0x8E, 0x3A, 0x93, 0xF9, 0x8C, 0x77, 0xF6, 0xF7}};
    static constexpr const char16_t* kSchemeKey = u"twk.smilevideo.view.support.scheme";
    static constexpr const char16_t* kName = u"SmileVideo";
    TwkSmileVideoViewFactory();
};

// Installs the details factory in its slot of the view-factory registry, making views of the
// given class; the program calls it before the core services start.
void RegisterDetailViewFactory(TwkViewClass detailViewClass);
// Installs the four picture views' factories in their slots.
void RegisterPictureViewFactories();

}  // namespace twk
