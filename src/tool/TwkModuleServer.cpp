/*
 * Holds one reference on each registered module and looks up factories by asking them in turn,
 * through FindFirst, whether they accept an address or bear a name. Add and Snapshot take
 * references, Term gives the held ones back, and the destructor runs Term.
 */
#include "tool/TwkModuleServer.h"

namespace twk {

TwkModuleServer::~TwkModuleServer()
{
    Term();
}

void TwkModuleServer::Add(TwkXModule* module)
{
    if (!module) return;
    module->AddRef();
    std::lock_guard lock(mutex_);
    modules_.push_back(module);
}

void TwkModuleServer::Term()
{
    std::vector<TwkXModule*> held;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the list in one step, so a second Term finds nothing and no reference
        // is released twice.
        held.swap(modules_);
    }
    for (TwkXModule* module : held) module->Release();  // outside the lock: a destructor may call back
}

size_t TwkModuleServer::GetCount() const
{
    std::lock_guard lock(mutex_);
    return modules_.size();
}

std::vector<TwkXModule*> TwkModuleServer::Snapshot() const
{
    std::lock_guard lock(mutex_);
    // References are taken under the lock, before a concurrent Term can release the modules; the
    // caller must release each one returned.
    for (TwkXModule* module : modules_) module->AddRef();
    return modules_;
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
    // The name must match exactly, case included.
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
