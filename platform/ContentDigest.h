#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zuzozav {

/// The content checksums a catalogue can record.
enum class ChecksumAlgorithm {
    Xxh128, ///< XXH3 with 128 bits (libxxhash), as xxh128sum gives it
    Sha256, ///< SHA-256 (OpenSSL), as sha256sum gives it
};

/// The algorithm's name in options, data formats and the library: "xxh128" or "sha256".
std::string_view ChecksumAlgorithmName(ChecksumAlgorithm algorithm);
/// The algorithm of that name (as ChecksumAlgorithmName gives it); none for any other text.
std::optional<ChecksumAlgorithm> ChecksumAlgorithmNamed(std::string_view name);
/// How many hex digits the algorithm's checksum has (32 or 64).
std::size_t ChecksumHexLength(ChecksumAlgorithm algorithm);

/// One running checksum of a stream of bytes: fed in parts, finished into lower-case hex
/// as xxh128sum and sha256sum write it.
///
/// The state is made once and reused for every file (reset), since making it costs more
/// than hashing a small file. One digest serves one thread at a time.
class ContentDigest {
public:
    explicit ContentDigest(ChecksumAlgorithm algorithm);
    ~ContentDigest();
    ContentDigest(const ContentDigest&) = delete;
    ContentDigest& operator=(const ContentDigest&) = delete;

    ChecksumAlgorithm algorithm() const { return m_algorithm; }
    /// Starts a new checksum, forgetting what was fed since the last one.
    void reset();
    /// Feeds size bytes at data.
    void update(const void* data, std::size_t size);
    /// The checksum of what was fed since reset, in lower-case hex; the digest must be
    /// reset before it is fed again.
    std::string finishHex();

    /// The checksum of bytes in one go, in lower-case hex.
    static std::string OfBytes(ChecksumAlgorithm algorithm, std::string_view bytes);

private:
    struct State;
    ChecksumAlgorithm m_algorithm;
    std::unique_ptr<State> m_state;
};

} // namespace zuzozav
