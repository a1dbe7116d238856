#pragma once
// The factories of "fs:" addresses: TwkFsFolderFactory makes a folder of an existing directory
// (through a link too); a file is left to the next kind, so the archive kind can take it.
// TwkFsItemFactory makes the item of an existing path, read at once.

#include <string>

#include "libqz/qzObject.h"
#include "core/items/TwkXFactory.h"

namespace twk {

class TwkFsFolderFactory : public libqz::qzObjectRoot<TwkFsFolderFactory, TwkXFolderFactory> {
public:
    static constexpr libqz::qzGuid kId{0xAB8E150E, 0xFB2D, 0x463E, {0xB2, 0x7B, 0x68, 0xCA, 0x7D, 0x8A, 0xA0, 0x1A}};

    bool CanHandle(const std::u16string& address) override;
    TwkXFolder* Create(const std::u16string& address) override;
};

class TwkFsItemFactory : public libqz::qzObjectRoot<TwkFsItemFactory, TwkXItemFactory> {
public:
    static constexpr libqz::qzGuid kId{0x7AA53177, 0x466D, 0x4E0B, {0x88, 0xEE, 0x73, 0xCB, 0x44, 0xA4, 0xF8, 0x56}};

    bool CanHandle(const std::u16string& address) override;
    TwkXItem* Create(const std::u16string& address) override;
};

// Installs both factories in their slots of the factory registries; the program calls it before
// the core services start.
void RegisterFsFolderKind();

}  // namespace twk
