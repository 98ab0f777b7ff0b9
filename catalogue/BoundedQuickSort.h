#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>
#include <vector>

namespace zuzozav {

/// The catalogue's quicksort with a bound on its depth (introsort's rule).
///
/// Middle element as pivot, both scans stopping at elements equal to it, insertion sort
/// for short ranges, recursion into the smaller part only. A part still unsorted after
/// 2*log2(n) partitions is finished by heapsort, so no order of the input (not even one
/// built against this pivot choice) takes more than O(n log n) comparisons. An input that
/// never reaches that depth is left exactly as the plain quicksort leaves it, so the order
/// of elements that compare equal stays what it always was.
///
/// after(a, b) is true when a sorts after b.
template <typename Element, typename After>
class BoundedQuickSort {
public:
    /// Ranges of at most this many elements are sorted by insertion sort.
    static constexpr std::ptrdiff_t kInsertionSortSpan = 12;

    /// depthLimit, where given, replaces 2*log2(n): the partitions allowed before heapsort.
    BoundedQuickSort(std::vector<Element>& v, After after, int depthLimit = -1)
        : m_v(v), m_after(after), m_depthLimit(depthLimit) {}

    /// Sorts positions lo to hi (inclusive).
    void sort(std::ptrdiff_t lo, std::ptrdiff_t hi) {
        if (lo >= hi) {
            return;
        }
        const auto n = static_cast<std::size_t>(hi - lo + 1);
        sort(lo, hi,
             m_depthLimit >= 0 ? m_depthLimit : 2 * static_cast<int>(std::bit_width(n) - 1));
    }

private:
    Element& at(std::ptrdiff_t i) { return m_v[static_cast<std::size_t>(i)]; }

    void sort(std::ptrdiff_t lo, std::ptrdiff_t hi, int depthLeft) {
        while (lo < hi) {
            if (hi - lo <= kInsertionSortSpan) {
                insertionSort(lo, hi);
                return;
            }
            if (depthLeft-- == 0) {
                heapSort(lo, hi);
                return;
            }
            const std::ptrdiff_t p = partition(lo, hi);
            if (p - lo <= hi - p) {
                sort(lo, p - 1, depthLeft);
                lo = p + 1;
            } else {
                sort(p + 1, hi, depthLeft);
                hi = p - 1;
            }
        }
    }

    void insertionSort(std::ptrdiff_t lo, std::ptrdiff_t hi) {
        for (std::ptrdiff_t k = lo + 1; k <= hi; ++k) {
            Element t = std::move(at(k));
            std::ptrdiff_t j = k - 1;
            for (; j >= lo && m_after(at(j), t); --j) {
                at(j + 1) = std::move(at(j));
            }
            at(j + 1) = std::move(t);
        }
    }

    std::ptrdiff_t partition(std::ptrdiff_t lo, std::ptrdiff_t hi) {
        const std::ptrdiff_t mid = lo + (hi - lo) / 2;
        Element pivot = std::move(at(mid));
        at(mid) = std::move(at(lo));
        std::ptrdiff_t i = lo + 1;
        std::ptrdiff_t j = hi;
        for (;;) {
            if (j > i) {
                while (i < j && m_after(pivot, at(i))) {
                    ++i;
                }
            }
            if (j >= i) {
                while (j >= i && m_after(at(j), pivot)) {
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

    void heapSort(std::ptrdiff_t lo, std::ptrdiff_t hi) {
        const auto first = m_v.begin() + lo;
        const auto last = m_v.begin() + hi + 1;
        const auto before = [this](const Element& a, const Element& b) { return m_after(b, a); };
        std::make_heap(first, last, before);
        std::sort_heap(first, last, before);
    }

    std::vector<Element>& m_v;
    After m_after;
    int m_depthLimit;
};

} // namespace zuzozav
