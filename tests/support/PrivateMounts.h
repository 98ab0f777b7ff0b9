#pragma once

#include <string>

namespace zuzozav::test {

/// Mounts for a test, made in a mount namespace of the calling process's own, so that
/// nothing outside it sees them (and nothing is left mounted when it ends). Only for a
/// child process made for the test: the namespace cannot be left again.
class PrivateMounts {
public:
    /// Why this machine gives a test no mounts of its own (namespaces or mounts refused),
    /// tried in a child process; empty when it does.
    static std::string WhyUnavailable();

    /// Enters a mount namespace of its own, in a user namespace of its own where this
    /// user may not make one otherwise, with every mount private. Empty, or why not.
    static std::string Enter();
    /// Mounts the folder from on the folder onto as well. Empty, or why not.
    static std::string Bind(const std::string& from, const std::string& onto);
    /// Mounts an empty in-memory file system on the folder onto. Empty, or why not.
    static std::string MountEmpty(const std::string& onto);
};

} // namespace zuzozav::test
