#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuzozav::bench {

/// Names like those of the benchmark tree: mixed lengths and cases, some non-ASCII.
std::vector<std::string> SampleNames(std::size_t count, std::uint64_t seed = 1);

/// Listing lines made of SampleNames, upper-cased as a listing stores them.
std::vector<std::string> SampleListingLines(std::size_t count, std::uint64_t seed = 1);

/// Last-write times spread over 1985 to 2030, seconds since 1970.
std::vector<std::int64_t> SampleTimes(std::size_t count, std::uint64_t seed = 1);

} // namespace zuzozav::bench
