// SPDX-License-Identifier: MIT
#pragma once
// Sets the process's time zone (TZ) for the length of a scope and restores the previous one after, so
// local-time texts are literal whatever zone the machine is in. Tests run on one thread, so changing the
// environment under them is safe.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tervane::test {

// NOLINTBEGIN(concurrency-mt-unsafe)
class ScopedZone
{
public:
    explicit ScopedZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;
    ~ScopedZone()
    {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};
// NOLINTEND(concurrency-mt-unsafe)

} // namespace tervane::test
