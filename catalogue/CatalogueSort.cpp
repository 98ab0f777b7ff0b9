/*
 * Sorts the catalogue's folder records by path and each record's folder and file lines by text,
 * all with the one case-folding byte order IsAfter gives. BoundedQuickSort is handed IsAfter as
 * its "after" test. SortFolderRecords sorts the records first and then each record's lines,
 * checking the stop between records; SortRecordLines skips lists already marked sorted, so lines
 * sorted earlier are never sorted twice.
 */
#include "catalogue/CatalogueSort.h"

#include "catalogue/BoundedQuickSort.h"
#include "catalogue/RunStop.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace zuzozav {
namespace {

// Folds only the ASCII capitals; every other byte, 128 to 255 included, maps to itself.
constexpr std::array<unsigned char, 256> makeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
    }
    return table;
}

constexpr std::array<unsigned char, 256> kFold = makeFoldTable();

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
            // The XOR has bits set only where the words differ. Its lowest set bit on
            // little-endian (highest on big-endian) lies in the first differing byte in memory
            // order: if bytes 0 to 2 match and byte 3 differs, countr_zero is 24 to 31, and that
            // divided by 8 gives 3.
            const std::uint64_t diff = wa ^ wb;
            i += static_cast<std::size_t>(std::endian::native == std::endian::little
                                              ? std::countr_zero(diff)
                                              : std::countl_zero(diff)) /
                 8;
        }
        const unsigned char ca = kFold[static_cast<unsigned char>(a[i])];
        const unsigned char cb = kFold[static_cast<unsigned char>(b[i])];
        // Bytes that differ only in case, such as 'A' and 'a', fold equal, so the loop goes on
        // past them.
        if (ca != cb) {
            return ca > cb;
        }
        ++i;
    }
    // All common bytes fold equal: "abc" against "ABCd" gives false, so the shorter text sorts
    // first.
    return a.size() > b.size();
}

void QuickSortRecords(FolderRecordList& list, std::ptrdiff_t lo, std::ptrdiff_t hi) {
    const auto after = [](const std::unique_ptr<CFolderRecord>& a,
                          const std::unique_ptr<CFolderRecord>& b) {
        return IsAfter(a->m_strPath, b->m_strPath);
    };
    BoundedQuickSort(list, after).sort(lo, hi);
}

void QuickSortLines(LineList& list, std::ptrdiff_t lo, std::ptrdiff_t hi) {
    const auto after = [](const CatalogueLine& a, const CatalogueLine& b) {
        return IsAfter(a.text(), b.text());
    };
    BoundedQuickSort(list.lines(), after).sort(lo, hi);
}

void SortRecordLines(CFolderRecord& record) {
    for (LineList* list : {&record.m_arrFolderLines, &record.m_arrFileLines}) {
        if (!list->sorted()) {
            // An empty list is only marked sorted; it is never handed to the sort with hi at -1.
            if (!list->empty()) {
                QuickSortLines(*list, 0, static_cast<std::ptrdiff_t>(list->size()) - 1);
            }
            list->markSorted();
        }
    }
}

void SortFolderRecords(FolderRecordList& records, const RunStop* stop) {
    QuickSortRecords(records, 0, static_cast<std::ptrdiff_t>(records.size()) - 1);
    for (const std::unique_ptr<CFolderRecord>& record : records) {
        if (stop != nullptr) {
            // A stop throws here, leaving the later records' lines unsorted and unmarked, so a
            // later SortRecordLines still sorts them.
            stop->check();
        }
        SortRecordLines(*record);
    }
}

} // namespace zuzozav
