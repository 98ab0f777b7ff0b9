#include "platform/UsableCpus.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <vector>

namespace zuzozav {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool parseUnsigned(std::string_view text, unsigned long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The next line of text from pos on, without its line feed; pos moves past it.
std::string_view nextLine(std::string_view text, std::size_t& pos) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    return line;
}

// The field-th field (from 0) of a line of fields separated by single spaces.
std::string_view field(std::string_view line, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = line.find(' ', start);
        if (start == std::string_view::npos) {
            return {};
        }
        ++start;
    }
    return line.substr(start, line.find(' ', start) - start);
}

} // namespace

unsigned UsableCpus::Count() {
    unsigned cpus = std::max(1u, AffinityCount());
    if (const auto mount = Cgroup2Mount(readText("/proc/self/mountinfo"))) {
        if (const auto path = CgroupPath(readText("/proc/self/cgroup"))) {
            if (const auto quota = QuotaCpus(*mount, *path)) {
                cpus = std::min(cpus, *quota);
            }
        }
    }
    return std::max(1u, cpus);
}

unsigned UsableCpus::AffinityCount() {
    // A mask as large as the kernel's: grown until sched_getaffinity takes it.
    for (int size = 1024; size <= (1 << 22); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) {
            return 0;
        }
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        if (sched_getaffinity(0, bytes, set) == 0) {
            const int count = CPU_COUNT_S(bytes, set);
            CPU_FREE(set);
            return static_cast<unsigned>(count);
        }
        CPU_FREE(set);
        if (errno != EINVAL) {
            return 0;
        }
    }
    return 0;
}

std::optional<unsigned> UsableCpus::CpusOfCpuMax(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    const std::size_t space = text.find(' ');
    const std::string_view quotaText = text.substr(0, space);
    unsigned long long quota = 0;
    unsigned long long period = 100000; // the kernel's default when only the quota is given
    if (quotaText == "max" || !parseUnsigned(quotaText, quota) ||
        (space != std::string_view::npos && !parseUnsigned(text.substr(space + 1), period)) ||
        period == 0) {
        return std::nullopt;
    }
    return static_cast<unsigned>(std::max(1ull, (quota + period - 1) / period));
}

std::optional<unsigned> UsableCpus::QuotaCpus(const std::string& root, std::string_view path) {
    std::optional<unsigned> least;
    std::string folder(path);
    for (;;) {
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        // The root cgroup has no cpu.max; the file is simply not there.
        if (const auto cpus = CpusOfCpuMax(readText(root + folder + "/cpu.max"))) {
            least = least ? std::min(*least, *cpus) : *cpus;
        }
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos || folder == "/") {
            return least;
        }
        folder.resize(slash == 0 ? 1 : slash);
    }
}

std::optional<std::string> UsableCpus::CgroupPath(std::string_view procCgroup) {
    std::size_t pos = 0;
    while (pos < procCgroup.size()) {
        const std::string_view line = nextLine(procCgroup, pos);
        if (line.starts_with("0::")) {
            return std::string(line.substr(3));
        }
    }
    return std::nullopt;
}

std::optional<std::string> UsableCpus::Cgroup2Mount(std::string_view mountInfo) {
    std::size_t pos = 0;
    while (pos < mountInfo.size()) {
        const std::string_view line = nextLine(mountInfo, pos);
        // "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE SUPER"
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos || field(line.substr(dash + 3), 0) != "cgroup2") {
            continue;
        }
        // Only a mount of the hierarchy's root names cgroups by the paths in /proc/self/cgroup.
        if (field(line, 3) != "/") {
            continue;
        }
        std::string mount(field(line, 4));
        if (mount.find('\\') != std::string::npos) {
            continue; // an escaped mount point (a blank in it): not worth decoding here
        }
        return mount;
    }
    return std::nullopt;
}

} // namespace zuzozav
