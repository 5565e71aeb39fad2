/*
 * Hashes a byte range in one pass through CNG and writes the digest as 64 hex digits. Each handle
 * goes into an owner as soon as it is opened, so the early returns release what was acquired
 * before them. Any failing step yields an empty string, never a partial digest.
 */
#include "ui/sha256_win32.h"

#include "link/windows_api.h"

#include <bcrypt.h>

#include <array>
#include <cstdio>
#include <memory>
#include <type_traits>

namespace {

struct AlgorithmCloser {
    void operator()(BCRYPT_ALG_HANDLE algorithm) const {
        BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};
struct HashDestroyer {
    void operator()(BCRYPT_HASH_HANDLE hash) const { BCryptDestroyHash(hash); }
};
using Algorithm = std::unique_ptr<std::remove_pointer_t<BCRYPT_ALG_HANDLE>, AlgorithmCloser>;
using Hash = std::unique_ptr<std::remove_pointer_t<BCRYPT_HASH_HANDLE>, HashDestroyer>;

constexpr std::size_t kDigestBytes = 32;

// An NTSTATUS is signed: zero and positive values are success or information, negative ones
// warnings or errors.
bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

} // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    BCRYPT_ALG_HANDLE algorithmHandle = nullptr;
    if (!Succeeded(
            BCryptOpenAlgorithmProvider(&algorithmHandle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        return {};
    }
    const Algorithm algorithm(algorithmHandle);
    BCRYPT_HASH_HANDLE hashHandle = nullptr;
    if (!Succeeded(BCryptCreateHash(algorithm.get(), &hashHandle, nullptr, 0, nullptr, 0, 0))) {
        return {};
    }
    // Declared after the algorithm, so it is destroyed first and the provider is closed last.
    const Hash hash(hashHandle);
    // The API takes a non-const pointer but only reads the bytes.
    std::array<std::uint8_t, kDigestBytes> digest{};
    if (!Succeeded(BCryptHashData(hash.get(), const_cast<PUCHAR>(bytes.data()),
                                  static_cast<ULONG>(bytes.size()), 0)) ||
        !Succeeded(BCryptFinishHash(hash.get(), digest.data(), kDigestBytes, 0))) {
        return {};
    }
    std::string hex;
    hex.reserve(2 * kDigestBytes);
    for (const std::uint8_t byte : digest) {
        // Two digits and the terminating null; the zero padding keeps 0x0a as "0a", so the length
        // stays fixed.
        std::array<char, 3> pair{};
        std::snprintf(pair.data(), pair.size(), "%02x", byte);
        hex += pair.data();
    }
    return hex;
}
