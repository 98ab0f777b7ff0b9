// Builds the benchmark catalogue library: a fixed-seed set of synthetic catalogues added
// one by one through CatalogueLibrary::add, as zuzozav-cli --library adds them; and the
// same catalogues as --format jsonl exports (for grep) and as one list of paths (for
// other indexers), and a list of candidate search patterns taken from the names.
//
//   zuzozav_make_library OUT_DIR [--entries N] [--catalogues N] [--seed N] [--jsonl-only]
//
// OUT_DIR must not exist yet. It gets library.sqlite, jsonl/NNNN.jsonl, paths.txt and
// patterns.txt; with --jsonl-only the exports alone (for --import, without the cost of a
// library and a path list). Names are made as the benchmark tree's are (zuzozav_make_tree): 1 to 80
// bytes, mixed case, blanks, about one in twelve with non-ASCII letters, a serial that
// is unique over the whole library; each catalogue is a random tree of folders.

#include "export/DataRecordWriter.h"
#include "export/ExportFile.h"
#include "library/CatalogueLibrary.h"

#include "bench/SyntheticNames.h"
#include <algorithm>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

using zuzozav::bench::Random;
using zuzozav::bench::SyntheticName;

using namespace zuzozav;

struct Entry {
    std::string path;
    std::size_t nameAt = 0;
    FileType type = FileType::File;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    std::uint32_t mtimeNs = 0;
};

class LibraryMaker {
public:
    LibraryMaker(std::uint64_t seed, std::string out) : m_random(seed), m_out(std::move(out)) {}
    bool make(long entries, long catalogues, bool jsonlOnly);

private:
    std::string name(bool folder);
    std::vector<Entry> catalogue(long index, long entries);
    bool writeJsonl(long index, const std::vector<Entry>& entries);
    void notePattern(const Entry& entry);

    Random m_random;
    std::string m_out;
    std::uint64_t m_serial = 0;
    std::FILE* m_paths = nullptr;
    std::FILE* m_patterns = nullptr;
    std::uint64_t m_patternEvery = 1;
};

std::string LibraryMaker::name(bool folder) {
    return SyntheticName(m_random, m_serial++, folder);
}

// One catalogue: a root, folders hung under random earlier ones (a twentieth of the
// entries), files spread over them; listed folder by folder as a walk lists them.
std::vector<Entry> LibraryMaker::catalogue(long index, long entries) {
    const std::string root = "/media/disc" + std::to_string(index);
    std::vector<std::string> folders{root};
    const long folderCount = std::max(1L, entries / 20);
    std::vector<std::vector<Entry>> inFolder(1);
    auto stamp = [this](Entry& e) {
        e.mtime = 473385600 + static_cast<std::int64_t>(m_random.below(1420070400));
        e.mtimeNs = static_cast<std::uint32_t>(m_random.below(1000000000));
    };
    for (long i = 1; i < folderCount && i < entries; ++i) {
        const std::size_t parent = m_random.below(folders.size());
        Entry e;
        e.path = folders[parent] + "/" + name(true);
        e.nameAt = folders[parent].size() + 1;
        e.type = FileType::Folder;
        stamp(e);
        folders.push_back(e.path);
        inFolder.emplace_back();
        inFolder[parent].push_back(std::move(e));
    }
    for (long i = static_cast<long>(folders.size()) - 1; i < entries; ++i) {
        const std::size_t parent = m_random.below(folders.size());
        Entry e;
        e.path = folders[parent] + "/" + name(false);
        e.nameAt = folders[parent].size() + 1;
        e.size =
            m_random.chance(5) ? 0 : m_random.below(std::uint64_t{1} << m_random.below(34)) + 1;
        stamp(e);
        inFolder[parent].push_back(std::move(e));
    }
    std::vector<Entry> listed;
    listed.reserve(static_cast<std::size_t>(entries));
    for (auto& group : inFolder) {
        for (Entry& e : group) {
            listed.push_back(std::move(e));
        }
    }
    return listed;
}

DataRecord recordOf(const Entry& e) {
    DataRecord r;
    r.path = e.path;
    r.name = std::string_view(e.path).substr(e.nameAt);
    r.fileType = e.type;
    r.size = e.size;
    r.mtimeSeconds = e.mtime;
    r.mtimeNanoseconds = e.mtimeNs;
    return r;
}

bool LibraryMaker::writeJsonl(long index, const std::vector<Entry>& entries) {
    char file[64];
    std::snprintf(file, sizeof file, "/jsonl/%04ld.jsonl", index);
    ExportFile out;
    if (!out.open(m_out + file)) {
        return false;
    }
    const auto writer = DataRecordWriter::Create(ExportFormat::Jsonl, out, false);
    writer->begin();
    for (const Entry& e : entries) {
        writer->write(recordOf(e));
        if (m_paths != nullptr) {
            std::fputs(e.path.c_str(), m_paths);
            std::fputc('\n', m_paths);
        }
    }
    return out.close();
}

// About 1,000 names in all give a candidate pattern: 4 to 12 bytes from inside it,
// taken whole UTF-8 characters.
void LibraryMaker::notePattern(const Entry& e) {
    const std::string_view name = std::string_view(e.path).substr(e.nameAt);
    if (m_random.below(m_patternEvery) != 0 || name.size() < 4) {
        return;
    }
    std::size_t from = m_random.below(name.size() - 3);
    while (from > 0 && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) {
        --from;
    }
    std::size_t to = std::min(name.size(), from + 4 + m_random.below(9));
    while (to < name.size() && (static_cast<unsigned char>(name[to]) & 0xC0) == 0x80) {
        ++to;
    }
    const std::string_view pattern = name.substr(from, to - from);
    if (pattern.find_first_of("\n\\") == std::string_view::npos && pattern.front() != '-') {
        std::fprintf(m_patterns, "%.*s\n", static_cast<int>(pattern.size()), pattern.data());
    }
}

bool LibraryMaker::make(long entries, long catalogues, bool jsonlOnly) {
    if (mkdir(m_out.c_str(), 0755) != 0 || mkdir((m_out + "/jsonl").c_str(), 0755) != 0) {
        std::fprintf(stderr, "make_library: %s: %s\n", m_out.c_str(), std::strerror(errno));
        return false;
    }
    if (jsonlOnly) {
        for (long c = 0; c < catalogues; ++c) {
            if (!writeJsonl(c, catalogue(c, entries / catalogues + (c < entries % catalogues)))) {
                std::fprintf(stderr, "make_library: cannot write jsonl %ld\n", c);
                return false;
            }
        }
        return true;
    }
    m_patternEvery = static_cast<std::uint64_t>(std::max(1L, entries / 1000));
    m_paths = std::fopen((m_out + "/paths.txt").c_str(), "w");
    m_patterns = std::fopen((m_out + "/patterns.txt").c_str(), "w");
    CatalogueLibrary library(m_out + "/library.sqlite", CatalogueLibrary::Access::Write);
    for (long c = 0; c < catalogues; ++c) {
        const long count = entries / catalogues + (c < entries % catalogues ? 1 : 0);
        const std::vector<Entry> listed = catalogue(c, count);
        for (const Entry& e : listed) {
            notePattern(e);
        }
        if (!writeJsonl(c, listed)) {
            std::fprintf(stderr, "make_library: cannot write jsonl %ld\n", c);
            return false;
        }
        LibraryCatalogueInfo info;
        info.paths = {"/media/disc" + std::to_string(c)};
        info.options = "--listing --tab";
        info.host = "bench";
        info.made = 1700000000 + c;
        library.add({{info, [&listed](DataRecordSink& sink) {
                          for (const Entry& e : listed) {
                              if (!sink.write(recordOf(e))) {
                                  return false;
                              }
                          }
                          return true;
                      }}});
        if ((c + 1) % 50 == 0) {
            std::fprintf(stderr, "make_library: %ld catalogues\n", c + 1);
        }
    }
    return std::fclose(m_paths) == 0 && std::fclose(m_patterns) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuzozav_make_library OUT_DIR [--entries N] "
                             "[--catalogues N] [--seed N] [--jsonl-only]\n");
        return 2;
    }
    long entries = 10000000;
    long catalogues = 1000;
    long seed = 1;
    bool jsonlOnly = false;
    for (int i = 2; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--jsonl-only") {
            jsonlOnly = true;
            --i;
            continue;
        }
        long* target = arg == "--entries"      ? &entries
                       : arg == "--catalogues" ? &catalogues
                       : arg == "--seed"       ? &seed
                                               : nullptr;
        if (target == nullptr || i + 1 == argc) {
            std::fprintf(stderr, "make_library: unknown option %s\n", argv[i]);
            return 2;
        }
        *target = std::atol(argv[i + 1]);
    }
    if (entries < catalogues || catalogues < 1) {
        std::fprintf(stderr, "make_library: at least one entry per catalogue\n");
        return 2;
    }
    try {
        return LibraryMaker(static_cast<std::uint64_t>(seed), argv[1])
                       .make(entries, catalogues, jsonlOnly)
                   ? 0
                   : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_library: %s\n", error.what());
        return 1;
    }
}
