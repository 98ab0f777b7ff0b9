#include "platform/DescriptorPath.h"

#include <climits>
#include <string_view>
#include <unistd.h>

namespace zuzozav {
namespace {

// The number that text holds in decimal digits alone; -1 for anything else.
int numberIn(std::string_view text) {
    if (text.empty() || text.size() > 9) {
        return -1;
    }
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

// The number after prefix in path; -1 where path does not start with prefix.
int numberAfter(std::string_view path, std::string_view prefix) {
    if (path.substr(0, prefix.size()) != prefix) {
        return -1;
    }
    return numberIn(path.substr(prefix.size()));
}

} // namespace

int DescriptorNamedBy(const std::string& path) {
    if (path == "/dev/stdin") {
        return STDIN_FILENO;
    }
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    const std::string ownProcess = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string_view prefix :
         {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
          std::string_view("/proc/thread-self/fd/"), std::string_view(ownProcess)}) {
        const int number = numberAfter(path, prefix);
        if (number >= 0) {
            return number;
        }
    }
    return -1;
}

} // namespace zuzozav
