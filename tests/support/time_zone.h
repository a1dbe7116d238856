#pragma once
// Sets the process's time zone (TZ) for the life of the object and restores the previous one.

#include <optional>
#include <string>

namespace twk_test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace twk_test
