#include "update/image_digest.h"

#include "update/hex_digits.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    // The default provider is all a digest needs: reading the system's OpenSSL configuration
    // (and the modules it may name) would only add to the updater's memory.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return {};
    }
    return HexDigits(std::span(digest).first(length));
}
