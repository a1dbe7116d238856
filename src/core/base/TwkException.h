#pragma once
// The system's exception; it carries no data of its own. Thrown only where a caller asked for a
// value that cannot be had and has no other way to say so (twk::util::QueryInfoInt).

#include <exception>

namespace twk {

class TwkException : public std::exception {
public:
    const char* what() const noexcept override { return "twk::TwkException"; }
};

}  // namespace twk
