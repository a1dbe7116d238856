/*
 * Makes an item counter that starts at the number given.
 */
#include "core/base/TwkNumbering.h"

namespace twk {

TwkNumbering* TwkNumbering::New(uint32_t first)
{
    return QZ_NEW(TwkNumbering, first);
}

}  // namespace twk
