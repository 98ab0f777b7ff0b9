/*
 * Tests check that IsAfter orders strings by case-folded bytes, that QuickSortLines sorts a
 * LineList into that order without losing or duplicating a line, that an order built by an
 * adversary makes the unbounded BoundedQuickSort quadratic while the depth-limited one stays near
 * n log n, and that SortFolderRecords orders records by path and then sorts each record's file and
 * folder lines. The makeLines and texts helpers convert between string vectors and LineLists whose
 * text is appended into a TextArena, and each test keeps that arena in scope alongside the lists
 * built from it.
 */
#include "catalogue/CatalogueSort.h"

#include "catalogue/BoundedQuickSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace zuzozav::test {
namespace {

LineList makeLines(TextArena& arena, const std::vector<std::string>& texts) {
    LineList list;
    for (const std::string& text : texts) {
        list.append(arena, text);
    }
    return list;
}

std::vector<std::string> texts(const LineList& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.emplace_back(list[i]);
    }
    return out;
}

TEST(CatalogueSortTest, IsAfterComparesCaseFoldedBytes) {
    const struct {
        const char* a;
        const char* b;
        bool after;
    } cases[] = {
        {"abd", "ABC", true}, {"ABC", "abd", false}, {"ABC", "abc", false},   {"abc", "ABC", false},
        {"AAB", "A_B", true}, {"A_B", "AAB", false}, {"AB1", "AB", true},     {"AB", "AB1", false},
        {"", "", false},      {"a", "", true},       {"\xc3\xa9", "z", true}, {"A B", "A1", false},
        {"[", "a", false},    {"`", "Z", false},
    };
    // The cases show that folding maps to lower case: '_' (0x5F) falls between 'Z' and 'a', so
    // "AAB" is after "A_B". Strings equal after folding are after neither way, a proper prefix
    // comes first, and a byte above 0x7F sorts after 'z', so bytes compare unsigned.
    for (const auto& c : cases) {
        EXPECT_EQ(IsAfter(c.a, c.b), c.after) << "'" << c.a << "' after '" << c.b << "'";
    }
}

TEST(CatalogueSortTest, QuickSortLinesOrdersLikeIsAfter) {
    // The fixed seed gives every run the same inputs; sizes 0, 1 and 2 are edge cases, and 13 and
    // 14 straddle the boundary the equal-elements test below probes.
    std::mt19937 random(7);
    for (int size : {0, 1, 2, 13, 14, 100, 5000}) {
        std::vector<std::string> input;
        for (int i = 0; i < size; ++i) {
            std::string text;
            // Each text is 0 to 5 characters long, so empty lines occur, drawn from an alphabet
            // that mixes cases, '_', a digit, a space and a high byte.
            for (std::size_t n = random() % 6; n > 0; --n) {
                text += "aAbB_1 \xc3"[random() % 9];
            }
            input.push_back(text);
        }
        TextArena arena;
        LineList list = makeLines(arena, input);
        // The bounds are inclusive; for size 0 the right bound is -1, an empty range.
        QuickSortLines(list, 0, static_cast<std::ptrdiff_t>(list.size()) - 1);
        std::vector<std::string> sorted = texts(list);
        // With "b after a" as the less-than, is_sorted fails only if some line is after the one
        // that follows it.
        EXPECT_TRUE(std::is_sorted(
            sorted.begin(), sorted.end(),
            [](const std::string& a, const std::string& b) { return IsAfter(b, a); }))
            << "size " << size;
        // Sorting both copies with std::sort compares them as multisets, so only lost or
        // duplicated lines can fail this.
        std::vector<std::string> expected = input;
        std::sort(expected.begin(), expected.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, expected) << "no line lost or duplicated, size " << size;
    }
}

// McIlroy's adversary ("A Killer Adversary for Quicksort"): values are fixed only when
// the sort compares them, always so that the pivot turns out as bad as it can be. The
// values given in the end are an input on which that sort does its worst.
class KillerAdversary {
public:
    // Every element starts as "gas" with value n, above any frozen value 0..n-1, which m_solid
    // hands out in increasing order.
    explicit KillerAdversary(int n) : m_gas(n), m_values(static_cast<std::size_t>(n), n) {}

    bool after(int x, int y) {
        ++comparisons;
        if (value(x) == m_gas && value(y) == m_gas) {
            // When both are gas, the current pivot candidate is frozen to the next smallest value;
            // if x is not the candidate, y is frozen.
            freeze(x == m_candidate ? x : y);
        }
        // Whichever element is still gas becomes the candidate, so the element the sort keeps
        // comparing against, likely its pivot, is frozen low next.
        if (value(x) == m_gas) {
            m_candidate = x;
        } else if (value(y) == m_gas) {
            m_candidate = y;
        }
        return value(x) > value(y);
    }

    /// The input built: position i holds the value element i ended up with.
    std::vector<int> values() {
        // Freezing the remaining gas elements in index order turns the values into a permutation
        // of 0..n-1.
        for (int i = 0; i < m_gas; ++i) {
            if (value(i) == m_gas) {
                freeze(i);
            }
        }
        return m_values;
    }

    long long comparisons = 0;

private:
    int& value(int x) { return m_values[static_cast<std::size_t>(x)]; }
    void freeze(int x) { value(x) = m_solid++; }

    int m_gas;
    std::vector<int> m_values;
    int m_solid = 0;
    int m_candidate = 0;
};

// The catalogue's quicksort (middle pivot) took quadratic time on an order built against
// it, which a medium can hold; past 2*log2(n) levels heapsort now finishes the part.
TEST(CatalogueSortTest, AnOrderBuiltAgainstTheQuicksortTakesNoMoreThanNLogN) {
    constexpr int kCount = 6000;
    // A depth limit of 2^30 is never reached, so heapsort never takes over.
    constexpr int kUnbounded = 1 << 30;
    std::vector<int> elements(kCount);
    for (int i = 0; i < kCount; ++i) {
        elements[static_cast<std::size_t>(i)] = i;
    }
    KillerAdversary adversary(kCount);
    const auto adversarial = [&adversary](int x, int y) { return adversary.after(x, y); };
    // Sorting the identity indices under the adversary fixes the values lazily, recording the
    // order that defeats the unbounded sort.
    BoundedQuickSort(elements, adversarial, kUnbounded).sort(0, kCount - 1);
    const std::vector<int> killer = adversary.values();

    // Each call sorts a fresh copy of the built order with a plain counted int comparison and
    // checks the result is sorted.
    const auto countComparisons = [&killer](int depthLimit) {
        std::vector<int> input = killer;
        long long comparisons = 0;
        const auto counted = [&comparisons](int a, int b) {
            ++comparisons;
            return a > b;
        };
        BoundedQuickSort(input, counted, depthLimit).sort(0, kCount - 1);
        EXPECT_TRUE(std::is_sorted(input.begin(), input.end()));
        return comparisons;
    };
    // For n = 6000, n*log2(n) is about 75,300, so the bounded run must stay under about 301,000
    // comparisons, while the unbounded run must exceed n*n/8 = 4,500,000.
    const double nLogN = kCount * std::log2(kCount);
    // The order is a real killer for the unbounded sort ...
    EXPECT_GT(countComparisons(kUnbounded), static_cast<long long>(kCount) * kCount / 8);
    // ... and the bounded one sorts it in O(n log n).
    EXPECT_LT(countComparisons(-1), static_cast<long long>(4 * nLogN));

    // The same order as catalogue lines: every line in place, none lost.
    std::vector<std::string> lines;
    for (const int value : killer) {
        char text[16];
        // Zero-padding to six digits makes byte order equal numeric order (42 becomes
        // "F000042.TXT"), and the upper-case letters are unchanged by folding, so std::sort gives
        // the expected order.
        std::snprintf(text, sizeof text, "F%06d.TXT", value);
        lines.emplace_back(text);
    }
    TextArena arena;
    LineList list = makeLines(arena, lines);
    QuickSortLines(list, 0, kCount - 1);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(texts(list), lines);
}

TEST(CatalogueSortTest, ThirteenEqualElementsKeepTheirOrderFourteenLoseNone) {
    std::vector<std::string> thirteen;
    for (int i = 0; i < 13; ++i) {
        // Even indices are "SAME" and odd ones "same"; they are equal after folding, so the
        // unchanged sequence shows these 13 keep their input order.
        thirteen.push_back(i % 2 ? "same" : "SAME");
    }
    TextArena arena;
    LineList small = makeLines(arena, thirteen);
    QuickSortLines(small, 0, 12);
    EXPECT_EQ(texts(small), thirteen);

    std::vector<std::string> fourteen(14, "x");
    LineList large = makeLines(arena, fourteen);
    QuickSortLines(large, 0, 13);
    EXPECT_EQ(texts(large), fourteen);
}

TEST(CatalogueSortTest, SortFolderRecordsSortsRecordsThenTheirLines) {
    TextArena arena;
    FolderRecordList records;
    for (const char* path : {"/B", "/A/SUB", "/A", "/"}) {
        auto record = std::make_unique<CFolderRecord>();
        record->m_strPath = path;
        record->m_arrFileLines = makeLines(arena, {"Z", "a", "M"});
        record->m_arrFolderLines = makeLines(arena, {"Y", "b"});
        records.push_back(std::move(record));
    }
    // A default-constructed record with empty line lists checks that sorting copes with records
    // that have no lines.
    records.push_back(std::make_unique<CFolderRecord>()); // no lines at all
    records.back()->m_strPath = "/C";
    SortFolderRecords(records);
    std::vector<std::string> paths;
    for (const auto& record : records) {
        paths.push_back(record->m_strPath);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/A", "/A/SUB", "/B", "/C"}));
    // "a", "M", "Z" come out case-folded, whereas plain byte order would put both capitals before
    // "a".
    EXPECT_EQ(texts(records[0]->m_arrFileLines), (std::vector<std::string>{"a", "M", "Z"}));
    EXPECT_EQ(texts(records[0]->m_arrFolderLines), (std::vector<std::string>{"b", "Y"}));
    EXPECT_TRUE(records[4]->m_arrFileLines.empty());
}

} // namespace
} // namespace zuzozav::test
