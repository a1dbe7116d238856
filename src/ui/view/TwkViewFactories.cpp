/*
 * Decides which addresses the detail and picture views accept, and registers the creators that
 * make their factories. An address is accepted if its scheme is in the configured list under the
 * factory's key. Registering makes no factory yet; that happens when a creator is run.
 */
#include "ui/view/TwkViewFactories.h"

#include "core/items/TwkModuleServer.h"
#include "core/sys/TwkUtil_Address.h"
#include "ui/view/TwkMixView.h"
#include "ui/view/TwkMovieView.h"
#include "ui/view/TwkSmileVideoView.h"
#include "ui/view/TwkThumbView.h"

namespace twk {

bool TwkDetailViewFactory::SupportsAddress(const std::u16string& address)
{
    return util::IsSchemeInConfigList(kSchemeKey, address);
}

template <class Self>
bool TwkPictureViewFactory<Self>::SupportsAddress(const std::u16string& address)
{
    // The key is taken from the derived class at compile time, so every picture factory must
    // define kSchemeKey.
    return util::IsSchemeInConfigList(Self::kSchemeKey, address);
}

TwkThumbViewFactory::TwkThumbViewFactory()
    : TwkPictureViewFactory(platform::MakeRuntimeClass<TwkThumbView>("TwkThumbView"))
{
}

TwkMixViewFactory::TwkMixViewFactory() : TwkPictureViewFactory(platform::MakeRuntimeClass<TwkMixView>("TwkMixView")) {}

TwkMovieViewFactory::TwkMovieViewFactory()
    : TwkPictureViewFactory(platform::MakeRuntimeClass<TwkMovieView>("TwkMovieView"))
{
}

TwkSmileVideoViewFactory::TwkSmileVideoViewFactory()
    : TwkPictureViewFactory(platform::MakeRuntimeClass<TwkSmileVideoView>("TwkSmileVideoView"))
{
}

// The template member is defined in this source file, so other sources cannot instantiate it. A
// new picture factory needs its own line here.
template class TwkPictureViewFactory<TwkThumbViewFactory>;
template class TwkPictureViewFactory<TwkMixViewFactory>;
template class TwkPictureViewFactory<TwkMovieViewFactory>;
template class TwkPictureViewFactory<TwkSmileVideoViewFactory>;

void RegisterPictureViewFactories()
{
    TwkViewFactoryServer::RegisterCreator(TwkViewFactoryKind::Thumb, [] {
        return static_cast<TwkXViewFactory*>(QZ_NEW(TwkThumbViewFactory));
    });
    TwkViewFactoryServer::RegisterCreator(TwkViewFactoryKind::Mix, [] {
        return static_cast<TwkXViewFactory*>(QZ_NEW(TwkMixViewFactory));
    });
    TwkViewFactoryServer::RegisterCreator(TwkViewFactoryKind::Movie, [] {
        return static_cast<TwkXViewFactory*>(QZ_NEW(TwkMovieViewFactory));
    });
    TwkViewFactoryServer::RegisterCreator(TwkViewFactoryKind::SmileVideo, [] {
        return static_cast<TwkXViewFactory*>(QZ_NEW(TwkSmileVideoViewFactory));
    });
}

void RegisterDetailViewFactory(TwkViewClass detailViewClass)
{
    // The view class is supplied by the caller, so no detail view header is needed here. The
    // creator keeps its own copy and does not move it out, so it can run more than once.
    TwkViewFactoryServer::RegisterCreator(TwkViewFactoryKind::Detail, [viewClass = std::move(detailViewClass)] {
        return static_cast<TwkXViewFactory*>(QZ_NEW(TwkDetailViewFactory, viewClass));
    });
}

}  // namespace twk
