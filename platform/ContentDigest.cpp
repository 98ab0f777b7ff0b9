/*
 * Maps checksum algorithms to their names and hex lengths, and runs a ContentDigest over a State
 * that holds either a libxxhash XXH3 128-bit state or an OpenSSL SHA-256 digest and context. The
 * constructor makes the state and resets it, update feeds bytes, and finishHex turns the result
 * into lower-case hex; reset must come before the next checksum. OfBytes does all three once.
 */
#include "platform/ContentDigest.h"

#include <openssl/evp.h>
#include <xxhash.h>

#include <new>
#include <stdexcept>

namespace zuzozav {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Each byte gives two digits, high nibble first: 0x3f becomes "3f", so the result has twice size
// characters.
std::string toHex(const unsigned char* bytes, std::size_t size) {
    std::string hex(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        hex[2 * i] = kHexDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kHexDigits[bytes[i] & 0x0f];
    }
    return hex;
}

} // namespace

// Any value other than Xxh128 is named sha256.
std::string_view ChecksumAlgorithmName(ChecksumAlgorithm algorithm) {
    return algorithm == ChecksumAlgorithm::Xxh128 ? "xxh128" : "sha256";
}

// The comparison is exact and case-sensitive, so "SHA256" gives none.
std::optional<ChecksumAlgorithm> ChecksumAlgorithmNamed(std::string_view name) {
    for (const ChecksumAlgorithm algorithm :
         {ChecksumAlgorithm::Xxh128, ChecksumAlgorithm::Sha256}) {
        if (name == ChecksumAlgorithmName(algorithm)) {
            return algorithm;
        }
    }
    return std::nullopt;
}

std::size_t ChecksumHexLength(ChecksumAlgorithm algorithm) {
    // 128 bits are 16 bytes, which is 32 digits; SHA-256's 32 bytes give 64.
    return algorithm == ChecksumAlgorithm::Xxh128 ? 32 : 64;
}

// Either an XXH3 state or an OpenSSL digest context with SHA-256 fetched once: the
// implicit fetch of EVP_sha256() in every EVP_DigestInit_ex would cost a lock and a
// lookup per file.
struct ContentDigest::State {
    XXH3_state_t* xxh = nullptr;
    EVP_MD* sha256 = nullptr;
    EVP_MD_CTX* context = nullptr;

    // Also runs when the constructor throws, since m_state is already built then, freeing
    // whichever parts were made.
    ~State() {
        XXH3_freeState(xxh);
        EVP_MD_CTX_free(context);
        EVP_MD_free(sha256);
    }
};

ContentDigest::ContentDigest(ChecksumAlgorithm algorithm)
    : m_algorithm(algorithm), m_state(std::make_unique<State>()) {
    if (algorithm == ChecksumAlgorithm::Xxh128) {
        m_state->xxh = XXH3_createState();
        if (m_state->xxh == nullptr) {
            throw std::bad_alloc();
        }
    } else {
        // Fetched once with the default library context, so each reset reuses it.
        m_state->sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        m_state->context = EVP_MD_CTX_new();
        if (m_state->sha256 == nullptr || m_state->context == nullptr) {
            throw std::runtime_error("OpenSSL gives no SHA-256");
        }
    }
    reset();
}

ContentDigest::~ContentDigest() = default;

void ContentDigest::reset() {
    if (m_algorithm == ChecksumAlgorithm::Xxh128) {
        XXH3_128bits_reset(m_state->xxh);
    } else if (EVP_DigestInit_ex(m_state->context, m_state->sha256, nullptr) != 1) {
        throw std::runtime_error("SHA-256 cannot be started");
    }
}

void ContentDigest::update(const void* data, std::size_t size) {
    if (m_algorithm == ChecksumAlgorithm::Xxh128) {
        XXH3_128bits_update(m_state->xxh, data, size);
    } else if (EVP_DigestUpdate(m_state->context, data, size) != 1) {
        throw std::runtime_error("SHA-256 cannot be fed");
    }
}

std::string ContentDigest::finishHex() {
    if (m_algorithm == ChecksumAlgorithm::Xxh128) {
        // The canonical form is big-endian, high half first: the text xxh128sum writes.
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(m_state->xxh));
        return toHex(canonical.digest, sizeof canonical.digest);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_state->context, digest, &size) != 1) {
        throw std::runtime_error("SHA-256 cannot be finished");
    }
    // For SHA-256, size comes back as 32, so the hex has 64 digits.
    return toHex(digest, size);
}

// Makes a fresh State on each call, the setup cost that a reused ContentDigest avoids.
std::string ContentDigest::OfBytes(ChecksumAlgorithm algorithm, std::string_view bytes) {
    ContentDigest digest(algorithm);
    digest.update(bytes.data(), bytes.size());
    return digest.finishHex();
}

} // namespace zuzozav
