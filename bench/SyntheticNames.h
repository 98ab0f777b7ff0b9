#pragma once

// The names of the benchmark's synthetic trees and libraries, and the fixed-seed random
// numbers behind them: the same seed gives the same names, byte for byte, everywhere.

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace zuzozav::bench {

// splitmix64: small, fast and the same everywhere (unlike the standard distributions).
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    /// A number from 0 to n - 1.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }

private:
    std::uint64_t m_state;
};

/// A name of 1 to 80 bytes or so: mixed case, blanks, about one in twelve with non-ASCII
/// letters (accented, Greek, Cyrillic, wide CJK, combining marks), ending in the serial
/// (which keeps names unique inside a folder) and, for a file, an extension.
inline std::string SyntheticName(Random& random, std::uint64_t serial, bool folder) {
    static constexpr std::string_view kSyllables[] = {
        "ka",  "ro",  "mi",  "ta",  "ne",    "do",       "su",    "li",     "ve",
        "par", "con", "dat", "bak", "img",   "Doc",      "Rep",   "Fin",    "Tmp",
        "ARC", "LOG", "src", "lib", "x",     "q",        "zz",    "01",     "2024",
        "_",   "-",   " ",   "v2",  "final", "Copy of ", "notes", "Report", "draft"};
    static constexpr std::string_view kForeign[] = {
        "Überweisung", "façade",   "déjà vu", "Ærø",  "smörgåsbord", "Ελληνικά", "Ωμέγα",
        "файл",        "Отчёт",    "日本語",  "資料", "한국어",      "naïve",    "e\xCC\x81te",
        "straße",      "İstanbul", "ǅemal",   "ﬁle",  "Ǆ",           "ÿ"};
    static constexpr std::string_view kExtensions[] = {
        ".txt", ".jpg", ".pdf", ".doc", ".c", ".h", ".tar.gz", ".mp3", ".log", "", ".JPG", ".dat"};

    std::string text;
    if (random.chance(8)) {
        text = kForeign[random.below(std::size(kForeign))];
    }
    const std::size_t target = 1 + random.below(random.chance(10) ? 70 : 16);
    while (text.size() < target) {
        text += kSyllables[random.below(std::size(kSyllables))];
    }
    text += '_';
    text += std::to_string(serial);
    if (!folder) {
        text += kExtensions[random.below(std::size(kExtensions))];
    }
    if (text[0] == '.' || text[0] == ' ') {
        text[0] = 'n';
    }
    return text;
}

} // namespace zuzozav::bench
