#include "core/items/TwkModuleServer.h"

#include "libqz/qzRefPtr.h"

namespace twk {

TwkModuleServer::~TwkModuleServer()
{
    Term();
}

void TwkModuleServer::Add(TwkXModule* module)
{
    if (!module) return;
    libqz::qzRefPtr<TwkXModule> held = libqz::qzShare(module);
    std::lock_guard lock(mutex_);
    modules_.push_back(std::move(held));
}

void TwkModuleServer::Term()
{
    std::vector<libqz::qzRefPtr<TwkXModule>> held;
    {
        std::lock_guard lock(mutex_);
        held.swap(modules_);
    }
    // Released here, outside the lock: a destructor may call back.
}

size_t TwkModuleServer::GetCount() const
{
    std::lock_guard lock(mutex_);
    return modules_.size();
}

std::vector<libqz::qzRefPtr<TwkXModule>> TwkModuleServer::Snapshot() const
{
    std::vector<libqz::qzRefPtr<TwkXModule>> copy;
    std::lock_guard lock(mutex_);
    copy.reserve(modules_.size());
    for (const libqz::qzRefPtr<TwkXModule>& module : modules_) copy.push_back(module.Copy());
    return copy;
}

TwkXFolderFactory* TwkFolderFactoryServer::FindFactory(const std::u16string& address) const
{
    return FindFirst<TwkXFolderFactory>([&](TwkXFolderFactory& f) { return f.CanHandle(address); });
}

TwkXItemFactory* TwkItemFactoryServer::FindFactory(const std::u16string& address) const
{
    return FindFirst<TwkXItemFactory>([&](TwkXItemFactory& f) { return f.CanHandle(address); });
}

TwkXViewFactory* TwkViewFactoryServer::FindFactory(const std::u16string& address) const
{
    return FindFirst<TwkXViewFactory>([&](TwkXViewFactory& f) { return f.SupportsAddress(address); });
}

TwkXViewFactory* TwkViewFactoryServer::FindFactoryByName(const std::u16string& name) const
{
    return FindFirst<TwkXViewFactory>([&](TwkXViewFactory& f) { return f.GetName() == name; });
}

std::vector<std::u16string> TwkViewFactoryServer::GetNames() const
{
    std::vector<std::u16string> names;
    // A test that never matches walks every factory once.
    FindFirst<TwkXViewFactory>([&](TwkXViewFactory& f) {
        names.push_back(f.GetName());
        return false;
    });
    return names;
}

}  // namespace twk
