// Builds the benchmark tree: a fixed-seed synthetic folder tree, a million entries
// unless told, on a tmpfs or on a disk.
//
//   zuzozav_make_tree ROOT [--entries N] [--folders N] [--seed N]
//
// ROOT must not exist yet. The tree holds
//   - big/      one folder of a tenth of the entries (100,000 files of a million);
//   - deep/     a chain of 200 nested folders, a file in each;
//   - the rest: a random tree of folders (a new folder hangs under a random earlier one,
//     which gives depths of about ten) with files spread over them, some folders empty.
// Names mix lengths from 1 to 80 bytes, letter cases, blanks and about one name in
// twelve with non-ASCII letters (accented, Greek, Cyrillic, wide CJK, combining marks).
// Files are sparse, sized from 0 bytes to 8 GiB on a log scale; every entry gets a
// last-write time between 1985 and 2030 with nanoseconds. The same seed gives the same
// tree, byte for byte, on every machine.

#include "bench/SyntheticNames.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using zuzozav::bench::Random;
using zuzozav::bench::SyntheticName;

std::string join(const std::string& folder, const std::string& name) {
    std::string path = folder;
    path += '/';
    path += name;
    return path;
}

class TreeMaker {
public:
    TreeMaker(std::uint64_t seed, const std::string& root) : m_random(seed), m_root(root) {}

    /// Makes ROOT with `entries` entries in all, `folders` of them folders.
    bool make(long entries, long folders);

private:
    std::string name(long serial, bool folder);
    bool makeFolder(const std::string& path);
    bool makeFile(const std::string& path);
    timespec randomTime();
    std::uint64_t randomSize();
    bool stampFolders();

    Random m_random;
    std::string m_root;
    std::vector<std::string> m_folders; // every folder made, parents before children
    long m_made = 0;
};

std::string TreeMaker::name(long serial, bool folder) {
    return SyntheticName(m_random, static_cast<std::uint64_t>(serial), folder);
}

timespec TreeMaker::randomTime() {
    // 1985-01-01 to 2030-01-01 UTC.
    constexpr std::int64_t kFrom = 473385600;
    constexpr std::int64_t kTo = 1893456000;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(kFrom + static_cast<std::int64_t>(m_random.below(kTo - kFrom)));
    ts.tv_nsec = static_cast<long>(m_random.below(1000000000));
    return ts;
}

std::uint64_t TreeMaker::randomSize() {
    if (m_random.chance(5)) {
        return 0;
    }
    // Log scale up to 2^33 (8 GiB), most files small.
    const unsigned bits = static_cast<unsigned>(m_random.below(m_random.chance(3) ? 34 : 22));
    return m_random.below(std::uint64_t{1} << bits) + 1;
}

bool TreeMaker::makeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) {
        std::fprintf(stderr, "make_tree: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    m_folders.push_back(path);
    ++m_made;
    return true;
}

bool TreeMaker::makeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "make_tree: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const std::uint64_t size = randomSize();
    const timespec times[2] = {randomTime(), randomTime()};
    const bool ok =
        (size == 0 || ftruncate(fd, static_cast<off_t>(size)) == 0) && futimens(fd, times) == 0;
    close(fd);
    ++m_made;
    return ok;
}

// Folder times last, once their contents are in place; children first.
bool TreeMaker::stampFolders() {
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) {
        const timespec times[2] = {randomTime(), randomTime()};
        if (utimensat(AT_FDCWD, it->c_str(), times, 0) != 0) {
            return false;
        }
    }
    return true;
}

bool TreeMaker::make(long entries, long folders) {
    if (mkdir(m_root.c_str(), 0755) != 0) {
        std::fprintf(stderr, "make_tree: %s: %s\n", m_root.c_str(), std::strerror(errno));
        return false;
    }
    const long bigFolder = entries / 10;
    constexpr int kChainDepth = 200;
    // The one very large folder.
    if (!makeFolder(m_root + "/big")) {
        return false;
    }
    for (long i = 0; i < bigFolder; ++i) {
        if (!makeFile(join(m_root + "/big", name(i, false)))) {
            return false;
        }
    }
    // The deep chain.
    std::string chain = m_root + "/deep";
    if (!makeFolder(chain)) {
        return false;
    }
    for (int level = 0; level < kChainDepth; ++level) {
        chain = join(chain, name(level, true));
        if (!makeFolder(chain) || !makeFile(join(chain, name(level, false)))) {
            return false;
        }
    }
    // The random tree: the folders first, each under a random earlier one.
    const std::size_t fixedFolders = m_folders.size();
    std::vector<std::string> tree{m_root};
    for (long i = 0; static_cast<long>(m_folders.size()) < folders; ++i) {
        const std::string& parent = tree[m_random.below(tree.size())];
        const std::string path = join(parent, name(i, true));
        if (!makeFolder(path)) {
            return false;
        }
        tree.push_back(path);
    }
    // Then the files, spread at random over the tree's folders.
    const std::size_t treeFolders = m_folders.size() - fixedFolders;
    for (long i = 0; m_made < entries; ++i) {
        const std::string& folder = m_folders[fixedFolders + m_random.below(treeFolders)];
        if (!makeFile(join(folder, name(i, false)))) {
            return false;
        }
    }
    return stampFolders();
}

long numberArgument(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value > 0 ? value : -1;
}

} // namespace

int main(int argc, char** argv) {
    std::string root;
    long entries = 1000000;
    long folders = 50000;
    long seed = 20240601;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        long* target = arg == "--entries"   ? &entries
                       : arg == "--folders" ? &folders
                       : arg == "--seed"    ? &seed
                                            : nullptr;
        if (target != nullptr && i + 1 < argc) {
            *target = numberArgument(argv[++i]);
        } else if (target == nullptr && root.empty() && arg[0] != '-') {
            root = arg;
        } else {
            root.clear();
            break;
        }
    }
    // Room for the big folder (a tenth), the chain (400) and the random tree's folders.
    if (root.empty() || entries < 0 || folders < 0 || seed < 0 || folders < 300 ||
        entries - entries / 10 < folders + 400) {
        std::fprintf(stderr, "usage: zuzozav_make_tree ROOT [--entries N] [--folders N] "
                             "[--seed N]\n(at least 300 folders, and a tenth of the entries "
                             "plus 400 more entries than folders)\n");
        return 2;
    }
    TreeMaker maker(static_cast<std::uint64_t>(seed), root);
    return maker.make(entries, folders) ? 0 : 1;
}
