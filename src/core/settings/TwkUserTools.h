#pragma once
// The external-program store as key handling asks for it: a bound command name runs the first
// external program that carries that command name.

#include "core/settings/TwkExternalProgramServer.h"
#include "core/settings/TwkKeyHandler.h"

#include <string>

namespace twk {

class TwkExternalProgramTools : public TwkUserToolList {
public:
    explicit TwkExternalProgramTools(const TwkExternalProgramServer& programs) : programs_(programs) {}

    // The position (from 0) of the first program whose command name equals the name exactly; -1
    // when none does, and always for an empty name (a program without a command name is bound to
    // nothing).
    int FindUserTool(const std::u16string& commandName) const override;

private:
    const TwkExternalProgramServer& programs_;
};

}  // namespace twk
