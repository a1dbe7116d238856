#pragma once
// The three factory interfaces: one factory per folder, item or view kind, asked in a fixed order
// whether it takes an address.

#include "platform/window/runtime_class.h"
#include "core/base/TwkXUnknown.h"

#include <functional>
#include <string>

class QWidget;

namespace twk {

class TwkXFolder;
class TwkXItem;

class TwkXFolderFactory : public TwkXModule {
public:
    static constexpr libqz::qzGuid kId{0xA6AE15B7, 0xF2D1, 0x4BE7, {0xA5, 0x03, 0x46, 0x27, 0x44, 0x68, 0xB3, 0xEB}};

    virtual bool CanHandle(const std::u16string& address) = 0;
    // A new folder for the address, its one reference handed to the caller; null on failure.
    virtual TwkXFolder* Create(const std::u16string& address) = 0;

    QZ_INTERFACE_QUERY(TwkXFolderFactory, TwkXModule)

protected:
    ~TwkXFolderFactory() override = default;
};

class TwkXItemFactory : public TwkXModule {
public:
    static constexpr libqz::qzGuid kId{0x8B44A9B2, 0xCA47, 0x4960, {0xB9, 0x39, 0x6A, 0xEA, 0xB3, 0xC9, 0xBD, 0x6C}};

    virtual bool CanHandle(const std::u16string& address) = 0;
    // A new item for the address, its one reference handed to the caller; null on failure.
    virtual TwkXItem* Create(const std::u16string& address) = 0;

    QZ_INTERFACE_QUERY(TwkXItemFactory, TwkXModule)

protected:
    ~TwkXItemFactory() override = default;
};

// What a view factory hands out in place of a framework run-time class.
using TwkViewClass = platform::RuntimeClass;

class TwkXViewFactory : public TwkXModule {
public:
    static constexpr libqz::qzGuid kId{0x8F902F72, 0x63DB, 0x4F88, {0xB3, 0x0E, 0x69, 0x92, 0xC5, 0xE6, 0x3C, 0x9F}};

    virtual bool SupportsAddress(const std::u16string& address) = 0;
    virtual const TwkViewClass& GetViewClass() = 0;
    // The view kind's name ("Details", "Thumbnails", ...).
    virtual std::u16string GetName() = 0;

    QZ_INTERFACE_QUERY(TwkXViewFactory, TwkXModule)

protected:
    ~TwkXViewFactory() override = default;
};

}  // namespace twk
