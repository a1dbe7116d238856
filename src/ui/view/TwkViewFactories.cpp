#include "ui/view/TwkViewFactories.h"

#include "core/items/TwkModuleServer.h"
#include "core/sys/TwkUtil_Address.h"

namespace twk {

bool TwkDetailViewFactory::SupportsAddress(const std::u16string& address)
{
    return util::IsSchemeInConfigList(kSchemeKey, address);
}

void RegisterDetailViewFactory(TwkViewClass detailViewClass)
{
    TwkViewFactoryServer::RegisterCreator(TwkViewFactoryKind::Detail, [viewClass = std::move(detailViewClass)] {
        return static_cast<TwkXViewFactory*>(QZ_NEW(TwkDetailViewFactory, viewClass));
    });
}

}  // namespace twk
