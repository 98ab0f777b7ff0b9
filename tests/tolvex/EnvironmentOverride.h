#pragma once

#include <map>
#include <optional>
#include <string>

namespace tolvex::test {

// Sets or removes environment variables for one test and puts back the old values at the end.
class EnvironmentOverride {
public:
    EnvironmentOverride() = default;
    ~EnvironmentOverride();
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);

private:
    void Remember(const std::string& name);

    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace tolvex::test
