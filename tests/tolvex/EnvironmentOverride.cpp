/*
 * Records each variable's value the first time a test sets or unsets it. On destruction it writes
 * those values back, or removes a variable that did not exist before.
 */
#include "EnvironmentOverride.h"

#include <cstdlib>

namespace tolvex::test {

EnvironmentOverride::~EnvironmentOverride() {
    for (const auto& [name, value] : m_saved) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

void EnvironmentOverride::Set(const std::string& name, const std::string& value) {
    Remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void EnvironmentOverride::Unset(const std::string& name) {
    Remember(name);
    unsetenv(name.c_str());
}

void EnvironmentOverride::Remember(const std::string& name) {
    // Only the first change of a name saves a value, so later Set calls cannot replace the value
    // from before the test.
    if (m_saved.count(name) != 0) {
        return;
    }
    const char* value = std::getenv(name.c_str());
    m_saved[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace tolvex::test
