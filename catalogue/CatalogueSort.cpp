#include "catalogue/CatalogueSort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace zuzozav {
namespace {

constexpr std::array<unsigned char, 256> makeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
    }
    return table;
}

constexpr std::array<unsigned char, 256> kFold = makeFoldTable();

// Ranges of at most this many elements are sorted by insertion sort.
constexpr std::ptrdiff_t kInsertionSortSpan = 12;

template <typename Element, typename Key>
void insertionSort(std::vector<Element>& v, std::ptrdiff_t lo, std::ptrdiff_t hi, Key key) {
    for (std::ptrdiff_t k = lo + 1; k <= hi; ++k) {
        Element t = std::move(v[static_cast<std::size_t>(k)]);
        std::ptrdiff_t j = k - 1;
        for (; j >= lo && IsAfter(key(v[static_cast<std::size_t>(j)]), key(t)); --j) {
            v[static_cast<std::size_t>(j + 1)] = std::move(v[static_cast<std::size_t>(j)]);
        }
        v[static_cast<std::size_t>(j + 1)] = std::move(t);
    }
}

// Middle element as pivot; both scans stop at elements equal to the pivot.
template <typename Element, typename Key>
std::ptrdiff_t partition(std::vector<Element>& v, std::ptrdiff_t lo, std::ptrdiff_t hi, Key key) {
    const auto at = [&v](std::ptrdiff_t i) -> Element& { return v[static_cast<std::size_t>(i)]; };
    const std::ptrdiff_t mid = lo + (hi - lo) / 2;
    Element pivot = std::move(at(mid));
    at(mid) = std::move(at(lo));
    std::ptrdiff_t i = lo + 1;
    std::ptrdiff_t j = hi;
    for (;;) {
        if (j > i) {
            while (i < j && IsAfter(key(pivot), key(at(i)))) {
                ++i;
            }
        }
        if (j >= i) {
            while (j >= i && IsAfter(key(at(j)), key(pivot))) {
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
    at(lo) = std::move(at(j));
    at(j) = std::move(pivot);
    return j;
}

template <typename Element, typename Key>
void quickSort(std::vector<Element>& v, std::ptrdiff_t lo, std::ptrdiff_t hi, Key key) {
    while (lo < hi) {
        if (hi - lo <= kInsertionSortSpan) {
            insertionSort(v, lo, hi, key);
            return;
        }
        const std::ptrdiff_t p = partition(v, lo, hi, key);
        // Recurse into the smaller part only, so the depth stays logarithmic.
        if (p - lo <= hi - p) {
            quickSort(v, lo, p - 1, key);
            lo = p + 1;
        } else {
            quickSort(v, p + 1, hi, key);
            hi = p - 1;
        }
    }
}

} // namespace

bool IsAfter(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common) {
        // Where eight bytes are equal as they stand, they are equal folded too; the first
        // byte that differs is compared folded (it may differ in letter case only).
        if (i + 8 <= common) {
            std::uint64_t wa;
            std::uint64_t wb;
            std::memcpy(&wa, a.data() + i, 8);
            std::memcpy(&wb, b.data() + i, 8);
            if (wa == wb) {
                i += 8;
                continue;
            }
            const std::uint64_t diff = wa ^ wb;
            i += static_cast<std::size_t>(std::endian::native == std::endian::little
                                              ? std::countr_zero(diff)
                                              : std::countl_zero(diff)) /
                 8;
        }
        const unsigned char ca = kFold[static_cast<unsigned char>(a[i])];
        const unsigned char cb = kFold[static_cast<unsigned char>(b[i])];
        if (ca != cb) {
            return ca > cb;
        }
        ++i;
    }
    return a.size() > b.size();
}

void QuickSortRecords(FolderRecordList& list, std::ptrdiff_t lo, std::ptrdiff_t hi) {
    quickSort(list, lo, hi, [](const std::unique_ptr<CFolderRecord>& r) -> std::string_view {
        return r->m_strPath;
    });
}

void QuickSortLines(LineList& list, std::ptrdiff_t lo, std::ptrdiff_t hi) {
    quickSort(list.lines(), lo, hi, [](const CatalogueLine& line) { return line.text(); });
}

void SortRecordLines(CFolderRecord& record) {
    for (LineList* list : {&record.m_arrFolderLines, &record.m_arrFileLines}) {
        if (!list->sorted()) {
            if (!list->empty()) {
                QuickSortLines(*list, 0, static_cast<std::ptrdiff_t>(list->size()) - 1);
            }
            list->markSorted();
        }
    }
}

void SortFolderRecords(FolderRecordList& records) {
    QuickSortRecords(records, 0, static_cast<std::ptrdiff_t>(records.size()) - 1);
    for (const std::unique_ptr<CFolderRecord>& record : records) {
        SortRecordLines(*record);
    }
}

} // namespace zuzozav
