/*
 * Hashes a byte span with SHA-256 through CNG and returns it as hex. Two small owners hold the
 * algorithm provider and the hash object, each with a null handle standing for a failed creation.
 * Sha256Hex checks those handles, feeds all bytes in one call, finishes the hash and gives an
 * empty string if a step fails.
 */
#include "update/image_digest.h"

#include "update/hex_digits.h"

#include <windows.h>

#include <bcrypt.h>

#include <array>
#include <limits>

namespace {

constexpr std::size_t kSha256Bytes = 32;

bool Succeeded(NTSTATUS status) {
    // NTSTATUS carries its severity in the top two bits: success and informational codes are
    // non-negative, warnings and errors negative. Comparing with 0 alone would reject the
    // informational ones.
    return status >= 0;
}

// The algorithm provider, closed when the hash is done.
class Sha256Provider {
  public:
    Sha256Provider() {
        if (!Succeeded(
                BCryptOpenAlgorithmProvider(&m_handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            m_handle = nullptr;
        }
    }
    ~Sha256Provider() {
        if (m_handle != nullptr) {
            BCryptCloseAlgorithmProvider(m_handle, 0);
        }
    }
    // A copy would close the same handle a second time.
    Sha256Provider(const Sha256Provider&) = delete;
    Sha256Provider& operator=(const Sha256Provider&) = delete;

    BCRYPT_ALG_HANDLE Handle() const { return m_handle; }

  private:
    BCRYPT_ALG_HANDLE m_handle = nullptr;
};

class HashObject {
  public:
    explicit HashObject(BCRYPT_ALG_HANDLE provider) {
        // The null buffer of size 0 lets CNG allocate the hash object itself; the null secret
        // makes it a plain hash, not a keyed one.
        if (!Succeeded(BCryptCreateHash(provider, &m_handle, nullptr, 0, nullptr, 0, 0))) {
            m_handle = nullptr;
        }
    }
    ~HashObject() {
        if (m_handle != nullptr) {
            BCryptDestroyHash(m_handle);
        }
    }
    HashObject(const HashObject&) = delete;
    HashObject& operator=(const HashObject&) = delete;

    BCRYPT_HASH_HANDLE Handle() const { return m_handle; }

  private:
    BCRYPT_HASH_HANDLE m_handle = nullptr;
};

} // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    const Sha256Provider provider;
    if (provider.Handle() == nullptr) {
        return {};
    }
    // Declared after the provider, so it is destroyed before it.
    const HashObject hash(provider.Handle());
    // One call hashes at most ULONG bytes; images are far smaller.
    std::array<std::uint8_t, kSha256Bytes> digest{};
    if (hash.Handle() == nullptr || bytes.size() > std::numeric_limits<ULONG>::max() ||
        !Succeeded(BCryptHashData(hash.Handle(), const_cast<PUCHAR>(bytes.data()),
                                  static_cast<ULONG>(bytes.size()), 0)) ||
        !Succeeded(
            BCryptFinishHash(hash.Handle(), digest.data(), static_cast<ULONG>(digest.size()), 0))) {
        return {};
    }
    return HexDigits(digest);
}
