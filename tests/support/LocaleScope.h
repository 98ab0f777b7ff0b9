#pragma once

#include <string>

namespace zuzozav::test {

/// Switches the process to a locale and a time zone for its lifetime, then back to
/// C.UTF-8 and UTC. available() is false when the locale cannot be loaded.
class LocaleScope {
public:
    explicit LocaleScope(const std::string& locale, const std::string& timeZone = "UTC");
    ~LocaleScope();
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

    bool available() const { return m_available; }

private:
    bool m_available;
};

} // namespace zuzozav::test
