// The comparison of the sort skips equal bytes eight at a time. It must decide exactly as
// the byte-by-byte comparison with letters folded to lower case, and the sort must leave
// every element, equal ones included, where the plain algorithm puts it.

#include "catalogue/CatalogueSort.h"
#include "catalogue/LineList.h"
#include "catalogue/TextArena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuzozav::test {
namespace {

bool plainIsAfter(std::string_view a, std::string_view b) {
    const auto fold = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
    };
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return fold(a[i]) > fold(b[i]);
        }
    }
    return a.size() > b.size();
}

// Texts alike enough to share long beginnings and to differ in letter case only.
std::vector<std::string> sampleTexts(std::size_t count) {
    const char alphabet[] = {'a', 'A', 'b', 'B',  'z',    'Z',    '[',    '_', '`',
                             '/', ' ', '0', '\t', '\x80', '\xc3', '\xff', '@', '{'};
    std::vector<std::string> texts;
    std::uint64_t state = 11;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    const std::string stem = "/DEV/SHM/ZUZOZAV-BENCH/TREE/KAROMI_12/DOC REPORT_3881/";
    for (std::size_t i = 0; i < count; ++i) {
        std::string text = next() % 2 == 0 ? stem.substr(0, next() % stem.size()) : "";
        const std::size_t length = next() % 24;
        for (std::size_t k = 0; k < length; ++k) {
            text += alphabet[next() % sizeof alphabet];
        }
        texts.push_back(text);
        if (next() % 4 == 0) {
            texts.push_back(text); // equal texts
        }
    }
    return texts;
}

TEST(SortFastPathTest, IsAfterDecidesAsTheByteByByteComparison) {
    const std::vector<std::string> texts = sampleTexts(600);
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            ASSERT_EQ(IsAfter(a, b), plainIsAfter(a, b)) << "\"" << a << "\" \"" << b << "\"";
        }
    }
}

// The sort as designed, with the plain comparison: quicksort with the middle element as
// pivot, insertion sort for ranges of up to 13 elements, recursion into the smaller part.
void plainQuickSort(std::vector<CatalogueLine>& v, std::ptrdiff_t lo, std::ptrdiff_t hi) {
    const auto at = [&v](std::ptrdiff_t i) -> CatalogueLine& {
        return v[static_cast<std::size_t>(i)];
    };
    while (lo < hi) {
        if (hi - lo <= 12) {
            for (std::ptrdiff_t k = lo + 1; k <= hi; ++k) {
                const CatalogueLine t = at(k);
                std::ptrdiff_t j = k - 1;
                for (; j >= lo && plainIsAfter(at(j).text(), t.text()); --j) {
                    at(j + 1) = at(j);
                }
                at(j + 1) = t;
            }
            return;
        }
        const std::ptrdiff_t mid = lo + (hi - lo) / 2;
        const CatalogueLine pivot = at(mid);
        at(mid) = at(lo);
        std::ptrdiff_t i = lo + 1;
        std::ptrdiff_t j = hi;
        for (;;) {
            if (j > i) {
                while (i < j && plainIsAfter(pivot.text(), at(i).text())) {
                    ++i;
                }
            }
            if (j >= i) {
                while (j >= i && plainIsAfter(at(j).text(), pivot.text())) {
                    --j;
                }
            }
            if (i >= j) {
                break;
            }
            std::swap(at(i), at(j));
            ++i;
            --j;
        }
        at(lo) = at(j);
        at(j) = pivot;
        if (j - lo <= hi - j) {
            plainQuickSort(v, lo, j - 1);
            lo = j + 1;
        } else {
            plainQuickSort(v, j + 1, hi);
            hi = j - 1;
        }
    }
}

TEST(SortFastPathTest, QuickSortLinesLeavesEveryElementWhereThePlainSortDoes) {
    for (const std::size_t count : {0u, 1u, 13u, 14u, 100u, 5000u}) {
        const std::vector<std::string> texts = sampleTexts(count);
        TextArena arena;
        LineList list;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            list.append(arena, texts[i], i); // the name offset tells equal lines apart
        }
        std::vector<CatalogueLine> expected = list.lines();
        plainQuickSort(expected, 0, static_cast<std::ptrdiff_t>(expected.size()) - 1);
        QuickSortLines(list, 0, static_cast<std::ptrdiff_t>(list.size()) - 1);
        ASSERT_EQ(list.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(list.line(i).data, expected[i].data) << count << " at " << i;
            ASSERT_EQ(list.line(i).nameOffset, expected[i].nameOffset) << count << " at " << i;
        }
    }
}

// Lines of a record whose walk has ended are sorted at once; the catalogue must come out
// of the sort exactly as when every record is sorted at the end, also for a record that
// received lines after its first sort.
TEST(SortFastPathTest, RecordsSortedEarlyEndAsRecordsSortedAtTheEnd) {
    const std::vector<std::string> texts = sampleTexts(3000);
    TextArena arena;
    const auto build = [&](FolderRecordList& records) {
        std::size_t t = 0;
        for (int r = 0; r < 40; ++r) {
            auto record = std::make_unique<CFolderRecord>();
            record->m_strPath = texts[static_cast<std::size_t>(r) * 7 % texts.size()];
            for (int k = 0; k < r * 3 % 70; ++k, ++t) {
                LineList& list = k % 4 == 0 ? record->m_arrFolderLines : record->m_arrFileLines;
                list.append(arena, texts[t % texts.size()], t);
            }
            records.push_back(std::move(record));
        }
    };
    FolderRecordList early;
    FolderRecordList late;
    build(early);
    build(late);
    for (std::size_t r = 0; r < early.size(); r += 2) {
        SortRecordLines(*early[r]);
    }
    // A line joins a record after its lines were sorted: it is sorted again at the end.
    early[4]->m_arrFileLines.append(arena, texts[5], 99999);
    late[4]->m_arrFileLines.append(arena, texts[5], 99999);
    SortFolderRecords(early);
    SortFolderRecords(late);
    ASSERT_EQ(early.size(), late.size());
    for (std::size_t r = 0; r < early.size(); ++r) {
        ASSERT_EQ(early[r]->m_strPath, late[r]->m_strPath);
        for (const auto member :
             {&CFolderRecord::m_arrFolderLines, &CFolderRecord::m_arrFileLines}) {
            const LineList& a = (*early[r]).*member;
            const LineList& b = (*late[r]).*member;
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(a[i], b[i]) << "record " << r << " line " << i;
                ASSERT_EQ(a.line(i).nameOffset, b.line(i).nameOffset) << "record " << r;
            }
        }
    }
}

} // namespace
} // namespace zuzozav::test
