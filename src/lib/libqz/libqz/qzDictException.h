#pragma once
// Thrown by dictionary lookups (the property store, the EXIF reader's map) for a missing key. The
// message text is empty: callers test for the key first and never show it.

#include <stdexcept>

namespace libqz {

class qz_dict_exception : public std::runtime_error {
public:
    qz_dict_exception() : std::runtime_error("") {}
};

}  // namespace libqz
