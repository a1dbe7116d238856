#pragma once
// The program's root interfaces: TwkXUnknown under every component interface of the program, and
// TwkXModule under everything a module registry holds (factories, item-information providers,
// column providers).

#include "libqz/qzUnknown.h"

namespace twk {

class TwkXUnknown : public libqz::qzXUnknown {
public:
    static constexpr libqz::qzGuid kId{0x074203E4, 0x1369, 0x443A, {0x83, 0xE1, 0xE4, 0xF7, 0x9A, 0xFC, 0x79, 0x03}};

    // The fifth operation of every interface: nothing by default; a folder closes itself here.
    virtual void Close() {}

    QZ_INTERFACE_QUERY(TwkXUnknown, libqz::qzXUnknown)

protected:
    ~TwkXUnknown() override = default;
};

class TwkXModule : public TwkXUnknown {
public:
    static constexpr libqz::qzGuid kId{0xA90DB645, 0x1C8B, 0x4776, {0xA0, 0xAA, 0xBB, 0xA4, 0x96, 0x50, 0xE1, 0x61}};

    QZ_INTERFACE_QUERY(TwkXModule, TwkXUnknown)

protected:
    ~TwkXModule() override = default;
};

}  // namespace twk
